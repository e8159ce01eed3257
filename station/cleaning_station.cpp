/*
 * Drives the USB service's examination of the sticks that arrive and writes each threat and each
 * stick to the journal. Clean fills roots_ and sticks_, narrows the service's drive list to the
 * letters still present and calls Examine. The service's ExaminationFound and RowsDeleted reach
 * OnFound and OnDeleted directly, on the examining thread. OnFound records each threat's stick and
 * rule, and OnDeleted counts deletions per stick. Clean reads those counts after Examine returns
 * to write one record per stick, so it depends on the signals having arrived by then.
 */
#include "station/cleaning_station.h"

#include "detect/autorun.h"
#include "detect/launcher_rules.h"
#include "detect/linux_autorun.h"
#include "detect/threat_rules.h"
#include "platform/drives/drive_table.h"
#include "platform/files/file_api.h"
#include "platform/files/file_on_drive.h"
#include "platform/files/native_path.h"
#include "platform/journal.h"
#include "platform/seams.h"
#include "quarantine/store.h"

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
  // Checked in order: autorun file names match anywhere on the stick. Launchers and hidden
  // programs match only directly in the root. Anything else is taken to be a file an autorun file
  // points to.
  if (name.compare(QLatin1String("autorun.inf"), Qt::CaseInsensitive) == 0 || IsLinuxAutorunName(name)) {
    return rule::kAutorunFile;
  }
  // A file is in the root exactly when joining the root and its name gives back its path. For
  // example, /media/a and /media/a/x/run.exe join to /media/a/run.exe, which differs, so that file
  // is not in the root.
  const bool inRoot = platform::JoinPath(root, name) == path;
  if (inRoot && IsLauncherName(name)) return rule::kLauncher;
  if (inRoot && ClassifyExtension(name) > kind::kNone) {
    // An extension ranked above kind::kNone counts as a program. Its hidden attribute is read from
    // the file itself, and a failed read (kInvalid) counts as not hidden.
    const quint32 attributes = platform::GetFileAttributes(path);
    if (attributes != platform::attr::kInvalid && (attributes & platform::attr::kHidden)) return rule::kHiddenProgram;
  }
  return rule::kAutorunTarget;
}

QString DeviceOf(const platform::DriveTable& drives, const QString& root) {
  for (const platform::Drive& drive : drives.Drives()) {
    // For example, major 8 and minor 1 give "b8:1"; a root found on no drive gives an empty
    // string.
    if (drive.root == root) return QStringLiteral("b%1:%2").arg(drive.major).arg(drive.minor);
  }
  return {};
}

}  // namespace

UsbServiceSetup StationServiceSetup(const StationSettings& settings) {
  UsbServiceSetup setup;
  setup.mountInfoPath = platform::MountInfoPath();
  setup.sysfsRoot = platform::SysfsRoot();
  setup.renameSuffix = kRenameSuffix.toString();
  // Deletion is on whatever the settings say.
  setup.automaticDeletion = true;
  setup.signatureChecks = settings.signatureChecks;
  setup.quarantineFolder = settings.quarantine;
  return setup;
}

CleaningStation::CleaningStation(StationSettings settings, platform::JournalWriter& journal, UsbService& usb)
    : settings_(std::move(settings)), journal_(journal), usb_(usb) {
  // Told on the examining thread, the found threats before any of them is deleted.
  QObject::connect(&usb_, &UsbService::ExaminationFound, &usb_, [this](const ExaminationResult& result) { OnFound(result); },
                   Qt::DirectConnection);
  QObject::connect(
      &usb_, &UsbService::RowsDeleted, &usb_,
      [this](UsbFlow flow, const QList<RowOutcome>& outcomes) {
        // Deletions of other flows are ignored, so only the station's examinations are journalled.
        if (flow == UsbFlow::Examination) OnDeleted(outcomes);
      },
      Qt::DirectConnection);
}

void CleaningStation::Note(int priority, const QString& message) {
  journal_.Send({{kMessage, message}, {kPriority, QString::number(priority)}, {kIdentifier, kStationName}});
}

bool CleaningStation::PrepareQuarantine() {
  QString folder;
  // True when the folder exists or could be made.
  if (GetQuarantineFolderAt(settings_.quarantine, folder)) return true;
  Note(platform::priority::kError,
       QStringLiteral("The quarantine %1 can't be made: its parent folder must exist and the service must be let write "
                      "there (ReadWritePaths), and nothing but a folder may take its name; threats will stay on the sticks")
           .arg(settings_.quarantine));
  return false;
}

std::vector<StickOutcome> CleaningStation::Clean(const QString& letters) {
  const platform::DriveTable& drives = usb_.Drives();
  // Whatever an earlier clean left is dropped, so OnFound and OnDeleted see only this clean's
  // sticks.
  roots_.clear();
  threats_.clear();
  sticks_.clear();
  QString present;
  for (const QChar letter : letters) {
    const QString root = drives.RootOf(letter);
    if (root.isEmpty()) continue;  // gone before its turn
    present += letter;
    roots_.append(root);
    // Each present stick starts at zero, so a stick without threats still gets its record.
    sticks_[root] = StickOutcome{root, 0, 0};
  }
  if (present.isEmpty()) return {};
  // Only the sticks that arrived: those cleaned before are not examined again.
  usb_.DriveList().Replace(present);
  usb_.Examine();

  std::vector<StickOutcome> outcomes;
  for (const QString& root : roots_) {
    const StickOutcome& outcome = sticks_[root];
    outcomes.push_back(outcome);
    // With no threats, deleted equals threats (0 = 0), so such a stick counts as clean and its
    // record goes out at notice priority.
    const bool clean = outcome.deleted == outcome.threats;
    QString message;
    if (outcome.threats == 0) {
      message = QStringLiteral("Stick examined, no threats: %1").arg(root);
    } else if (clean) {
      message = QStringLiteral("Stick cleaned, %1 threats deleted: %2").arg(outcome.threats).arg(root);
    } else {
      // For example, 3 threats with 1 deleted reads "2 of 3 threats left on it".
      message = QStringLiteral("Stick examined, %1 of %2 threats left on it: %3")
                    .arg(outcome.threats - outcome.deleted)
                    .arg(outcome.threats)
                    .arg(root);
    }
    // Each stick gets one record, giving its root, device, threat count and action as fields of
    // their own.
    journal_.Send({
        {kMessage, message},
        {kPriority, QString::number(clean ? platform::priority::kNotice : platform::priority::kError)},
        {kIdentifier, kStationName},
        {QByteArrayLiteral("PYLONDEX_STICK"), root},
        {QByteArrayLiteral("PYLONDEX_DEVICE"), DeviceOf(drives, root)},
        {QByteArrayLiteral("PYLONDEX_THREATS"), QString::number(outcome.threats)},
        {QByteArrayLiteral("PYLONDEX_ACTION"),
         outcome.threats == 0 ? QStringLiteral("none") : clean ? QStringLiteral("cleaned") : QStringLiteral("threats-left")},
    });
  }
  return outcomes;
}

void CleaningStation::OnFound(const ExaminationResult& result) {
  // Rebuilt for each examination; a threat's index here is the row that RowsDeleted names later.
  threats_.clear();
  for (const QString& path : result.threats) {
    Threat threat{path, {}, {}, result.signatures.value(path)};
    // Every root is tried, and the last one in roots_ that holds the path wins. A path below none
    // leaves the stick empty.
    for (const QString& root : roots_) {
      if (platform::IsBelowRoot(root, path)) threat.stick = root;
    }
    // A clamd signature names the rule by itself. Only without one are the file's name, place and
    // attributes looked at, while the file is still there.
    threat.rule = threat.signature.isEmpty() ? QString::fromLatin1(RuleOf(path, threat.stick)) : QString::fromLatin1(rule::kSignature);
    // count() guards the lookup, because operator[] would add an entry for a stick that is not
    // being cleaned.
    if (sticks_.count(threat.stick)) ++sticks_[threat.stick].threats;
    threats_.push_back(threat);
  }
}

void CleaningStation::OnDeleted(const QList<RowOutcome>& outcomes) {
  for (const RowOutcome& outcome : outcomes) {
    // Rows outside threats_ are skipped rather than read.
    if (outcome.row < 0 || static_cast<size_t>(outcome.row) >= threats_.size()) continue;
    const Threat& threat = threats_[static_cast<size_t>(outcome.row)];
    const bool deleted = outcome.deleted;
    // Only a successful deletion raises the stick's count; a failure shows in its record at error
    // priority.
    if (deleted && sticks_.count(threat.stick)) ++sticks_[threat.stick].deleted;
    platform::JournalFields fields{
        {kMessage, (deleted ? QStringLiteral("Threat quarantined and deleted: %1") : QStringLiteral("Threat could not be deleted: %1"))
                       .arg(threat.path)},
        {kPriority, QString::number(deleted ? platform::priority::kWarning : platform::priority::kError)},
        {kIdentifier, kStationName},
        {QByteArrayLiteral("PYLONDEX_STICK"), threat.stick},
        {QByteArrayLiteral("PYLONDEX_PATH"), threat.path},
        {QByteArrayLiteral("PYLONDEX_RULE"), threat.rule},
        {QByteArrayLiteral("PYLONDEX_ACTION"), deleted ? QStringLiteral("quarantined") : QStringLiteral("left")},
    };
    // Added only for a threat that clamd found.
    if (!threat.signature.isEmpty()) fields.emplace_back(QByteArrayLiteral("PYLONDEX_SIGNATURE"), threat.signature);
    journal_.Send(fields);
  }
}

}  // namespace pylondex
