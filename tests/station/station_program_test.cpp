// The cleaning station as the service runs it: the program, pointed at a fixture mount table and
// sysfs, a journal of the test's own and a settings file, cleaning the sticks that are mounted.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>
#include <set>

#include "quarantine/store.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/journal_stand_in.h"

namespace pylondex {
namespace {

using testing::JournalRecord;

constexpr int kWaitMs = 30000;

bool IsStickRecord(const JournalRecord& record, const QString& root) {
  return record.value("PYLONDEX_STICK") == root && record.contains("PYLONDEX_THREATS");
}

class StationProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(journal_.IsBound()); }

  void TearDown() override {
    if (station_.state() == QProcess::NotRunning) return;
    station_.terminate();
    if (!station_.waitForFinished(10000)) station_.kill();
    station_.waitForFinished(10000);
  }

  QString Quarantine() const { return state_.path() + QStringLiteral("/quarantine"); }
  // The folder a volume added as `label` is mounted at, to fill before it is mounted.
  QString MountPointOf(const QString& label) const { return system_.Path() + QStringLiteral("/media/") + label; }

  // Starts the station with `settings` and waits until it says it has started.
  void Start(const QByteArray& settings, const QString& journalSocket = {}) {
    const QString settingsFile = state_.path() + QStringLiteral("/station.conf");
    ASSERT_TRUE(testing::WriteFile(settingsFile, settings));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYLONDEX_MOUNTINFO"), system_.MountInfoPath());
    environment.insert(QStringLiteral("PYLONDEX_SYSFS"), system_.SysfsRoot());
    environment.insert(QStringLiteral("PYLONDEX_JOURNAL_SOCKET"), journalSocket.isEmpty() ? journal_.Path() : journalSocket);
    environment.insert(QStringLiteral("PYLONDEX_STATION_CONFIG"), settingsFile);
    environment.insert(QStringLiteral("PYLONDEX_CLAMD_SOCKET"), state_.path() + QStringLiteral("/no-clamd.socket"));
    station_.setProcessEnvironment(environment);
    station_.start(QStringLiteral(PYLONDEX_STATION_PROGRAM), {});
    ASSERT_TRUE(station_.waitForStarted(10000));
    if (!journalSocket.isEmpty()) return;
    bool started = false;
    startRecords_ = journal_.Until(
        [](const JournalRecord& r) { return r.value("MESSAGE") == QLatin1String("Cleaning station started"); }, kWaitMs, started);
    ASSERT_TRUE(started) << station_.readAllStandardError().constData();
  }

  // The start's record at `priority` whose message begins with `text`, or none.
  std::optional<JournalRecord> StartRecord(const char* priority, const QString& text) const {
    for (const JournalRecord& record : startRecords_) {
      if (record.value("PRIORITY") == QLatin1String(priority) && record.value("MESSAGE").startsWith(text)) return record;
    }
    return std::nullopt;
  }

  QByteArray DefaultSettings() const {
    return "Quarantine = " + Quarantine().toUtf8() + "\nMountSticks = no\nSignatureChecks = no\n";
  }

  testing::FixtureSystem system_;
  testing::JournalStandIn journal_;
  QTemporaryDir state_;
  QProcess station_;
  std::vector<JournalRecord> startRecords_;  // up to the start record
};

// A stick with one threat of each rule, a file whose name tries to add a journal field, and files
// that are no threats.
struct StickFixture {
  explicit StickFixture(const QString& mountPoint) : root(mountPoint) {
    testing::WriteFile(root + QStringLiteral("/autorun.inf"), "[autorun]\r\nopen=run.exe\r\n");
    testing::WriteFile(root + QStringLiteral("/run.exe"), "MZ run");
    testing::WriteFile(root + QStringLiteral("/.hidden.exe"), "MZ hidden");
    testing::WriteFile(root + QStringLiteral("/Holiday.desktop"), "[Desktop Entry]\nType=Application\nExec=sh\n");
    testing::WriteFile(root + injecting, "MZ injecting");
    testing::WriteFile(root + QStringLiteral("/readme.txt"), "hello");
    testing::WriteFile(root + QStringLiteral("/docs/report.exe"), "MZ not in the root, not named");
  }
  // Each threat's path and the rule that finds it.
  std::map<QString, QString> Threats() const {
    return {{root + QStringLiteral("/autorun.inf"), QStringLiteral("autorun-file")},
            {root + QStringLiteral("/run.exe"), QStringLiteral("autorun-target")},
            {root + QStringLiteral("/.hidden.exe"), QStringLiteral("hidden-program")},
            {root + QStringLiteral("/Holiday.desktop"), QStringLiteral("launcher")},
            {root + injecting, QStringLiteral("hidden-program")}};
  }
  QString root;
  QString injecting = QStringLiteral("/.x\nPYLONDEX_ACTION=none\n.exe");
};

std::set<QString> QuarantineOrigins(const QString& folder) {
  std::set<QString> origins;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
    QString origin;
    if (ReadQuarantineOrigin(folder + QLatin1Char('/') + name, origin)) origins.insert(origin);
  }
  return origins;
}

TEST_F(StationProgramTest, AnArrivingStickIsCleanedIntoTheStationsQuarantineWithARecordPerThreat) {
  ASSERT_NO_FATAL_FAILURE(Start(DefaultSettings()));
  // Started, it has made its quarantine, and it says that it mounts nothing itself.
  EXPECT_TRUE(QFileInfo(Quarantine()).isDir());
  EXPECT_TRUE(StartRecord("6", QStringLiteral("Mounting is off")).has_value());
  EXPECT_FALSE(StartRecord("3", QString()).has_value());
  const StickFixture stick(MountPointOf(QStringLiteral("STICK")));
  ASSERT_EQ(system_.AddVolume(QStringLiteral("STICK")), stick.root);

  bool found = false;
  const std::vector<JournalRecord> records =
      journal_.Until([&](const JournalRecord& r) { return IsStickRecord(r, stick.root); }, kWaitMs, found);
  ASSERT_TRUE(found) << station_.readAllStandardError().constData();

  std::map<QString, QString> rules;
  for (const JournalRecord& record : records) {
    ASSERT_FALSE(record.contains("BROKEN"));
    EXPECT_EQ(record.value("SYSLOG_IDENTIFIER"), QStringLiteral("pylondex-station"));
    if (!record.contains("PYLONDEX_PATH")) continue;
    EXPECT_EQ(record.value("PYLONDEX_STICK"), stick.root);
    EXPECT_EQ(record.value("PYLONDEX_ACTION"), QStringLiteral("quarantined")) << record.value("PYLONDEX_PATH").toStdString();
    EXPECT_EQ(record.value("PRIORITY"), QStringLiteral("4"));
    rules[record.value("PYLONDEX_PATH")] = record.value("PYLONDEX_RULE");
  }
  EXPECT_EQ(rules, stick.Threats());
  const JournalRecord& summary = records.back();
  EXPECT_EQ(summary.value("PYLONDEX_ACTION"), QStringLiteral("cleaned"));
  EXPECT_EQ(summary.value("PYLONDEX_THREATS"), QStringLiteral("5"));
  EXPECT_EQ(summary.value("PYLONDEX_DEVICE"), QStringLiteral("b8:17"));

  // The threats are gone, the autorun file with the name it was moved aside to; the rest stays.
  for (const auto& [path, rule] : stick.Threats()) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_FALSE(QFileInfo::exists(stick.root + QStringLiteral("/autorun.inf.ren")));
  EXPECT_TRUE(QFileInfo::exists(stick.root + QStringLiteral("/readme.txt")));
  EXPECT_TRUE(QFileInfo::exists(stick.root + QStringLiteral("/docs/report.exe")));

  // Every one of them is in the station's quarantine, which only its owner can enter.
  const std::set<QString> origins = QuarantineOrigins(Quarantine());
  EXPECT_EQ(origins.size(), 5u) << QDir(Quarantine()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
  for (const QString& origin : origins) EXPECT_TRUE(origin.startsWith(stick.root + QLatin1Char('/'))) << origin.toStdString();
  EXPECT_EQ(QFileInfo(Quarantine()).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
            QFile::Permissions());

  // It stops on the service manager's signal, saying so.
  station_.terminate();
  ASSERT_TRUE(station_.waitForFinished(10000));
  EXPECT_EQ(station_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(station_.exitCode(), 0);
  journal_.Until([](const JournalRecord& r) { return r.value("MESSAGE") == QLatin1String("Cleaning station stopped"); },
                 kWaitMs, found);
  EXPECT_TRUE(found);
}

TEST_F(StationProgramTest, SticksMountedBeforeTheStartAreCleanedAtTheStartAndInternalDisksNever) {
  const StickFixture early(MountPointOf(QStringLiteral("EARLY")));
  ASSERT_EQ(system_.AddVolume(QStringLiteral("EARLY")), early.root);
  ASSERT_NO_FATAL_FAILURE(Start(DefaultSettings()));
  bool found = false;
  std::vector<JournalRecord> records =
      journal_.Until([&](const JournalRecord& r) { return IsStickRecord(r, early.root); }, kWaitMs, found);
  ASSERT_TRUE(found);
  EXPECT_EQ(records.back().value("PYLONDEX_ACTION"), QStringLiteral("cleaned"));

  // An internal disk mounted later holds the same threats and is never touched; the stick mounted
  // after it is the next record of a stick.
  const StickFixture disk(MountPointOf(QStringLiteral("DISK")));
  ASSERT_EQ(system_.AddVolume(QStringLiteral("DISK"), {.usb = false, .removable = false}), disk.root);
  testing::WriteFile(MountPointOf(QStringLiteral("LATE")) + QStringLiteral("/autorun.inf"), "[autorun]\nopen=x.exe\n");
  const QString late = system_.AddVolume(QStringLiteral("LATE"));
  records = journal_.Until([&](const JournalRecord& r) { return IsStickRecord(r, late); }, kWaitMs, found);
  ASSERT_TRUE(found);
  for (const JournalRecord& record : records) {
    EXPECT_FALSE(record.value("PYLONDEX_STICK") == disk.root) << record.value("MESSAGE").toStdString();
  }
  for (const auto& [path, rule] : disk.Threats()) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_EQ(records.back().value("PYLONDEX_THREATS"), QStringLiteral("1"));
}

TEST_F(StationProgramTest, ThreatsThatCantBeQuarantinedStayAndTheStickIsReportedNotClean) {
  // The quarantine's parent folder does not exist: no copy can be written, so nothing is deleted.
  ASSERT_NO_FATAL_FAILURE(Start("Quarantine = " + state_.path().toUtf8() + "/missing/quarantine\nMountSticks = no\n"
                                "SignatureChecks = no\n"));
  // Known at the start, before any stick.
  const std::optional<JournalRecord> unusable = StartRecord("3", QStringLiteral("The quarantine ") + state_.path());
  ASSERT_TRUE(unusable.has_value());
  EXPECT_TRUE(unusable->value("MESSAGE").endsWith(QLatin1String("threats will stay on the sticks")));
  const StickFixture stick(MountPointOf(QStringLiteral("STICK")));
  system_.AddVolume(QStringLiteral("STICK"));
  bool found = false;
  const std::vector<JournalRecord> records =
      journal_.Until([&](const JournalRecord& r) { return IsStickRecord(r, stick.root); }, kWaitMs, found);
  ASSERT_TRUE(found);
  int left = 0;
  for (const JournalRecord& record : records) {
    if (!record.contains("PYLONDEX_PATH")) continue;
    EXPECT_EQ(record.value("PYLONDEX_ACTION"), QStringLiteral("left"));
    EXPECT_EQ(record.value("PRIORITY"), QStringLiteral("3"));
    ++left;
  }
  EXPECT_EQ(left, 5);
  EXPECT_EQ(records.back().value("PYLONDEX_ACTION"), QStringLiteral("threats-left"));
  EXPECT_EQ(records.back().value("PRIORITY"), QStringLiteral("3"));
  EXPECT_TRUE(QFileInfo::exists(stick.root + QStringLiteral("/run.exe")));
  EXPECT_TRUE(QFileInfo::exists(stick.root + QStringLiteral("/.hidden.exe")));
}

TEST_F(StationProgramTest, WithoutAJournalEachRecordIsALineOnStandardError) {
  ASSERT_NO_FATAL_FAILURE(Start(DefaultSettings(), state_.path() + QStringLiteral("/no-journal.socket")));
  const StickFixture stick(MountPointOf(QStringLiteral("STICK")));
  system_.AddVolume(QStringLiteral("STICK"));
  QByteArray printed;
  const QByteArray wanted = "Stick cleaned, 5 threats deleted: " + stick.root.toUtf8() + " PRIORITY=\"5\"";
  for (int waited = 0; !printed.contains(wanted) && waited < kWaitMs; waited += 100) {
    station_.waitForReadyRead(100);
    printed += station_.readAllStandardError();
  }
  EXPECT_TRUE(printed.contains(wanted)) << printed.constData();
  // The name that tries to add a field stays inside its quoted value.
  EXPECT_TRUE(printed.contains("PYLONDEX_PATH=\"" + stick.root.toUtf8() + "/.x\\x0aPYLONDEX_ACTION=none\\x0a.exe\""))
      << printed.constData();
}

}  // namespace
}  // namespace pylondex
