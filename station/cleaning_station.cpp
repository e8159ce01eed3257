#include "station/cleaning_station.h"

#include "detect/arrival_signatures.h"
#include "detect/autorun.h"
#include "detect/examination.h"
#include "detect/launcher_rules.h"
#include "detect/linux_autorun.h"
#include "detect/threat_deletion.h"
#include "detect/threat_rules.h"
#include "platform/drive_table.h"
#include "platform/file_api.h"
#include "platform/journal.h"
#include "platform/native_path.h"

namespace pylondex {

namespace {

const QByteArray kMessage = QByteArrayLiteral("MESSAGE");
const QByteArray kPriority = QByteArrayLiteral("PRIORITY");
const QByteArray kIdentifier = QByteArrayLiteral("SYSLOG_IDENTIFIER");
const QString kStationName = QStringLiteral("pylondex-station");

// The rule of a threat that the rules found (not clamd), looked at before it is deleted.
const char* RuleOf(const QString& path, const QString& root) {
  QString name;
  platform::FileNameOf(path, name);
  if (name.compare(QLatin1String("autorun.inf"), Qt::CaseInsensitive) == 0 || IsLinuxAutorunName(name)) {
    return rule::kAutorunFile;
  }
  const bool inRoot = platform::JoinPath(root, name) == path;
  if (inRoot && IsLauncherName(name)) return rule::kLauncher;
  if (inRoot && ClassifyExtension(name) > kind::kNone) {
    const quint32 attributes = platform::GetFileAttributes(path);
    if (attributes != platform::attr::kInvalid && (attributes & platform::attr::kHidden)) return rule::kHiddenProgram;
  }
  return rule::kAutorunTarget;
}

QString DeviceOf(QChar letter) {
  for (const platform::Drive& drive : platform::DriveTable::System().Drives()) {
    if (drive.letter == letter) return QStringLiteral("b%1:%2").arg(drive.major).arg(drive.minor);
  }
  return {};
}

}  // namespace

CleaningStation::CleaningStation(StationSettings settings, platform::JournalWriter& journal)
    : settings_(std::move(settings)), journal_(journal) {}

void CleaningStation::Note(int priority, const QString& message) {
  journal_.Send({{kMessage, message}, {kPriority, QString::number(priority)}, {kIdentifier, kStationName}});
}

std::vector<StickOutcome> CleaningStation::Clean(const QString& letters) {
  std::vector<StickOutcome> outcomes;
  const platform::DriveTable& drives = platform::DriveTable::System();
  for (const QChar letter : letters) {
    const QString root = drives.RootOf(letter);
    if (root.isEmpty()) continue;  // gone before its turn
    outcomes.push_back(CleanStick(letter, root));
  }
  return outcomes;
}

StickOutcome CleaningStation::CleanStick(QChar letter, const QString& root) {
  const QString device = DeviceOf(letter);
  QStringList threats;
  ExamineDrives(threats, kRenameSuffix.toString(), QString(letter));
  SignatureNames signatures;
  if (settings_.signatureChecks) CheckArrivalSignatures(QString(letter), threats, signatures);

  std::vector<const char*> rules;
  rules.reserve(static_cast<size_t>(threats.size()));
  for (const QString& threat : threats) {
    rules.push_back(signatures.contains(threat) ? rule::kSignature : RuleOf(threat, root));
  }

  StickOutcome outcome{root, static_cast<int>(threats.size()), 0};
  const QStringList roots{root};
  DeleteThreats(
      threats, roots,
      [&](qsizetype index, bool deleted) {
        const QString& path = threats[index];
        if (deleted) ++outcome.deleted;
        platform::JournalFields fields{
            {kMessage, (deleted ? QStringLiteral("Threat quarantined and deleted: %1") : QStringLiteral("Threat could not be deleted: %1")).arg(path)},
            {kPriority, QString::number(deleted ? platform::priority::kWarning : platform::priority::kError)},
            {kIdentifier, kStationName},
            {QByteArrayLiteral("PYLONDEX_STICK"), root},
            {QByteArrayLiteral("PYLONDEX_PATH"), path},
            {QByteArrayLiteral("PYLONDEX_RULE"), QString::fromLatin1(rules[static_cast<size_t>(index)])},
            {QByteArrayLiteral("PYLONDEX_ACTION"), deleted ? QStringLiteral("quarantined") : QStringLiteral("left")},
        };
        if (signatures.contains(path)) fields.emplace_back(QByteArrayLiteral("PYLONDEX_SIGNATURE"), signatures.value(path));
        journal_.Send(fields);
        return true;
      },
      settings_.quarantine);

  const bool clean = outcome.deleted == outcome.threats;
  QString message;
  if (outcome.threats == 0) {
    message = QStringLiteral("Stick examined, no threats: %1").arg(root);
  } else if (clean) {
    message = QStringLiteral("Stick cleaned, %1 threats deleted: %2").arg(outcome.threats).arg(root);
  } else {
    message = QStringLiteral("Stick examined, %1 of %2 threats left on it: %3")
                  .arg(outcome.threats - outcome.deleted)
                  .arg(outcome.threats)
                  .arg(root);
  }
  journal_.Send({
      {kMessage, message},
      {kPriority, QString::number(clean ? platform::priority::kNotice : platform::priority::kError)},
      {kIdentifier, kStationName},
      {QByteArrayLiteral("PYLONDEX_STICK"), root},
      {QByteArrayLiteral("PYLONDEX_DEVICE"), device},
      {QByteArrayLiteral("PYLONDEX_THREATS"), QString::number(outcome.threats)},
      {QByteArrayLiteral("PYLONDEX_ACTION"), outcome.threats == 0 ? QStringLiteral("none") : clean ? QStringLiteral("cleaned") : QStringLiteral("threats-left")},
  });
  return outcome;
}

}  // namespace pylondex
