// The system repair against the registry stand-in: the rows in order, the values it leaves (types
// and sizes read back), where it stops, and the version gate.
#include "tools/repair.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "platform/registry/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace pylondex {
namespace {

using platform::Hive;
using platform::RegistryKey;
using platform::RegistryType;
using platform::RegistryValue;

// Key paths the repair writes; each row label joins the hive name, a backslash and a path.
const QString kExplorer = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer");
const QString kSystem = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System");
const QString kShowAll =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\Hidden\\SHOWALL");
const QString kHiddenFileExt =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\HiddenFileExt");
const QString kBrowserMain = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main");
const QString kOpener = QStringLiteral("SOFTWARE\\CLASSES\\txtfile\\shell\\open\\command");

// The 21 policy values a complete run is expected to delete from the user Explorer key.
const QStringList kDeletedPolicies = {
    "NoFolderOptions", "NoRecentDocsMenu", "NoRecentDocsHistory", "ClearRecentDocsOnExit", "NoFavoritesMenu",
    "NoSMHelp", "NoFind", "NoRun", "NoLogOff", "StartMenuLogOff", "NoClose", "NoSetFolders", "NoSetTaskbar",
    "NoWindowsUpdate", "NoSetActiveDesktop", "NoActiveDesktop", "NoActiveDesktopChanges", "NoFileMenu",
    "NoNetConnectDisconnect", "NoWebView", "RestrictRun"};

// The rows of a complete run, in order.
QStringList CompleteRows() {
  // 19 rows for the user Explorer key, then one each for the user System key, ShowAll,
  // HiddenFileExt, the two browser keys and the text opener. That makes 25 in all, so index 19 is
  // the System row and mid(0, 20) ends after it.
  QStringList rows;
  for (int i = 0; i < 19; ++i) rows << QStringLiteral("HKEY_CURRENT_USER\\") + kExplorer;
  rows << QStringLiteral("HKEY_CURRENT_USER\\") + kSystem << QStringLiteral("HKEY_LOCAL_MACHINE\\") + kShowAll
       << QStringLiteral("HKEY_LOCAL_MACHINE\\") + kHiddenFileExt
       << QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\")
       << QStringLiteral("HKEY_LOCAL_MACHINE\\Microsoft\\Internet Explorer\\")
       << QStringLiteral("HKEY_LOCAL_MACHINE\\") + kOpener;
  return rows;
}

// Starts from a Binary "missing" value, so an absent key or value fails the type and data checks
// instead of looking empty; ReadValue's result is not checked.
RegistryValue Read(Hive hive, const QString& path, const QString& name) {
  RegistryKey key(hive);
  RegistryValue value;
  value.type = RegistryType::Binary;
  value.data = "missing";
  if (key.Open(path)) key.ReadValue(name, value);
  return value;
}

// True only when the key opens and the value reads.
bool Exists(Hive hive, const QString& path, const QString& name) {
  RegistryKey key(hive);
  RegistryValue value;
  return key.Open(path) && key.ReadValue(name, value);
}

QByteArray Utf16(const QString& text) {
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

class RepairTest : public ::testing::Test {
 protected:
  // The keys that malware changed, each holding the values it set (and one the repair leaves).
  void PlantKeys(bool userExplorer = true, bool userSystem = true, bool showAll = true) {
    RegistryKey key(Hive::CurrentUser);
    if (userExplorer) {
      ASSERT_TRUE(key.Create(kExplorer));
      for (const QString& name : kDeletedPolicies) ASSERT_TRUE(key.WriteDword(name, 1));
      // 0xFF here, expected to be 0x9F after the repair.
      ASSERT_TRUE(key.WriteDword(QStringLiteral("NoDriveTypeAutoRun"), 0xFF));
      ASSERT_TRUE(key.WriteDword(QStringLiteral("NoDrives"), 4));  // not the repair's business
    }
    if (userSystem) {
      ASSERT_TRUE(key.Create(kSystem));
      ASSERT_TRUE(key.WriteDword(QStringLiteral("DisableRegistryTools"), 1));
    }
    ASSERT_TRUE(key.Create(kBrowserMain));
    for (const char* name : {"Settings", "Links", "SecAddSites", "Start Page"})
      ASSERT_TRUE(key.WriteText(QString::fromLatin1(name), QStringLiteral("http://evil.example/")));
    RegistryKey machine(Hive::LocalMachine);
    if (showAll) {
      ASSERT_TRUE(machine.Create(kShowAll));
      ASSERT_TRUE(machine.WriteDword(QStringLiteral("CheckedValue"), 0));
    }
    ASSERT_TRUE(machine.Create(kHiddenFileExt));
    // Written as text here, so the expected Dword afterwards also checks that the repair changes
    // its type.
    ASSERT_TRUE(machine.WriteText(QStringLiteral("CheckedValue"), QStringLiteral("0")));
    ASSERT_TRUE(machine.Create(kBrowserMain));
    ASSERT_TRUE(machine.WriteText(QStringLiteral("Window Title"), QStringLiteral("Hacked")));
    ASSERT_TRUE(machine.Create(kOpener));
    // The empty name is the key's default value.
    ASSERT_TRUE(machine.WriteText(QString(), QStringLiteral("evil.exe %1")));
  }

  // Labels are collected in the order the callback reports them. The function is static so the
  // lambda passed to RunWithoutWriteRights can call it without capturing the fixture.
  static QStringList Run(RepairOutcome& outcome) {
    QStringList rows;
    outcome = RunRepair([&](const QString& label) { rows << label; });
    return rows;
  }

  testing::TempHome home_;
};

// Every minor version of major 5 needs the repair, the other majors listed don't, and an
// unavailable report never does, even one saying 5.1.
TEST_F(RepairTest, NeededOnlyOnSystemsOfMajorVersionFive) {
  const struct {
    bool available;
    int major;
    int minor;
    bool needed;
  } cases[] = {{true, 5, 0, true}, {true, 5, 1, true}, {true, 5, 2, true}, {true, 4, 0, false},
               {true, 6, 0, false}, {true, 6, 1, false}, {true, 10, 0, false}, {false, 5, 1, false}};
  for (const auto& c : cases) {
    platform::PlatformReport report;
    report.available = c.available;
    report.major = c.major;
    report.minor = c.minor;
    EXPECT_EQ(RepairNeeded(report), c.needed) << c.major << "." << c.minor;
  }
}

TEST_F(RepairTest, ACompleteRunListsItsRowsInOrderAndLeavesEachValueWithItsTypeAndSize) {
  PlantKeys();
  RepairOutcome outcome{};
  EXPECT_EQ(Run(outcome), CompleteRows());
  EXPECT_EQ(outcome, RepairOutcome::Done);

  // All 21 policies are gone, while NoDrives stays.
  for (const QString& name : kDeletedPolicies) EXPECT_FALSE(Exists(Hive::CurrentUser, kExplorer, name)) << name.toStdString();
  EXPECT_TRUE(Exists(Hive::CurrentUser, kExplorer, QStringLiteral("NoDrives")));

  const struct {
    Hive hive;
    QString path;
    QString name;
    RegistryType type;
    QByteArray data;
  } expected[] = {
      {Hive::CurrentUser, kExplorer, "NoDriveTypeAutoRun", RegistryType::Dword, QByteArray("\x9F\0\0\0", 4)},
      {Hive::CurrentUser, kSystem, "DisableRegistryTools", RegistryType::Dword, QByteArray(4, '\0')},
      {Hive::LocalMachine, kShowAll, "CheckedValue", RegistryType::Dword, QByteArray("\1\0\0\0", 4)},
      {Hive::LocalMachine, kHiddenFileExt, "CheckedValue", RegistryType::Dword, QByteArray("\1\0\0\0", 4)},
      {Hive::LocalMachine, kBrowserMain, "Start Page", RegistryType::Text, PaddedText(QString::fromUtf16(kBrowserHomePage), 50)},
      {Hive::CurrentUser, kBrowserMain, "Start Page", RegistryType::Text, PaddedText(QString::fromUtf16(kBrowserHomePage), 50)},
      {Hive::LocalMachine, kBrowserMain, "default_page_url", RegistryType::Text, PaddedText(QString::fromUtf16(kBrowserHomePage), 50)},
      {Hive::CurrentUser, kBrowserMain, "default_page_url", RegistryType::Text, PaddedText(QString::fromUtf16(kBrowserHomePage), 50)},
      {Hive::LocalMachine, kBrowserMain, "Window Title", RegistryType::Text, PaddedText("Microsoft Internet Explorer", 50)},
      {Hive::CurrentUser, kBrowserMain, "Window Title", RegistryType::Text, PaddedText("Microsoft Internet Explorer", 50)},
      {Hive::LocalMachine, kOpener, "", RegistryType::ExpandText, PaddedText("%SystemRoot%\\system32\\NOTEPAD.EXE %1", 200)},
  };
  // Types are compared directly, and the bytes as hex (0x9F little-endian reads "9f000000"). The
  // padded texts are 50 units (100 bytes) or 200 units (400 bytes).
  for (const auto& e : expected) {
    const RegistryValue value = Read(e.hive, e.path, e.name);
    SCOPED_TRACE((e.path + QLatin1Char('\\') + e.name).toStdString());
    EXPECT_EQ(value.type, e.type);
    EXPECT_EQ(value.data.toHex(), e.data.toHex());
  }
  // The padded texts: 100 and 400 bytes, the text first and zero units after it.
  const RegistryValue page = Read(Hive::CurrentUser, kBrowserMain, QStringLiteral("Start Page"));
  // 50 units of two bytes each. Everything from unit 19 on is zero, so the home page text takes at
  // most 19 units.
  EXPECT_EQ(page.data.size(), 100);
  EXPECT_TRUE(page.data.startsWith(Utf16(QStringLiteral("http://"))));
  EXPECT_EQ(page.data.mid(2 * 19), QByteArray(100 - 2 * 19, '\0'));
  EXPECT_EQ(Read(Hive::LocalMachine, kOpener, QString()).data.size(), 400);
  // The other three planted browser values are deleted.
  for (const char* name : {"Settings", "Links", "SecAddSites"})
    EXPECT_FALSE(Exists(Hive::CurrentUser, kBrowserMain, QString::fromLatin1(name))) << name;

  // A second run on the repaired registry lists the same rows.
  EXPECT_EQ(Run(outcome), CompleteRows());
}

// Only the three keys the run needs to open exist here; it still reports every row and finishes.
TEST_F(RepairTest, WithNoneOfTheValuesPresentEveryRowIsStillListed) {
  RegistryKey key(Hive::CurrentUser);
  ASSERT_TRUE(key.Create(kExplorer));
  ASSERT_TRUE(key.Create(kSystem));
  ASSERT_TRUE(RegistryKey(Hive::LocalMachine).Create(kShowAll));
  RepairOutcome outcome{};
  EXPECT_EQ(Run(outcome), CompleteRows());
  EXPECT_EQ(outcome, RepairOutcome::Done);
  // Keys that don't exist are not made: their writes are skipped.
  EXPECT_FALSE(RegistryKey(Hive::LocalMachine).Open(kBrowserMain));
  EXPECT_FALSE(RegistryKey(Hive::LocalMachine).Open(kOpener));
}

// Without the user System key, only row 19 is missing, and that key is not created.
TEST_F(RepairTest, AMissingUserSystemPolicyKeyLeavesOnlyItsRowOut) {
  PlantKeys(true, false, true);
  RepairOutcome outcome{};
  QStringList expected = CompleteRows();
  expected.removeAt(19);
  EXPECT_EQ(Run(outcome), expected);
  EXPECT_EQ(outcome, RepairOutcome::Done);
  EXPECT_FALSE(RegistryKey(Hive::CurrentUser).Open(kSystem));
}

// Without the user Explorer key, the run stops before any row. The System and ShowAll values keep
// their planted 1 and 0, and the Explorer key is not created.
TEST_F(RepairTest, WithoutTheUserExplorerPolicyKeyNothingChanges) {
  PlantKeys(false, true, true);
  RepairOutcome outcome{};
  EXPECT_TRUE(Run(outcome).isEmpty());
  EXPECT_EQ(outcome, RepairOutcome::UserKeyUnopened);
  EXPECT_EQ(Read(Hive::CurrentUser, kSystem, QStringLiteral("DisableRegistryTools")).dword, 1u);
  EXPECT_EQ(Read(Hive::LocalMachine, kShowAll, QStringLiteral("CheckedValue")).dword, 0u);
  EXPECT_FALSE(RegistryKey(Hive::CurrentUser).Open(kExplorer));
}

// Without ShowAll, the run ends after the 20 per-user rows. The user changes are made (NoRun is
// gone), and the machine browser title stays.
TEST_F(RepairTest, WithoutTheShowAllKeyTheRunStopsAfterThePerUserSteps) {
  PlantKeys(true, true, false);
  RepairOutcome outcome{};
  EXPECT_EQ(Run(outcome), CompleteRows().mid(0, 20));
  EXPECT_EQ(outcome, RepairOutcome::MachineKeyUnopened);
  EXPECT_FALSE(Exists(Hive::CurrentUser, kExplorer, QStringLiteral("NoRun")));
  EXPECT_EQ(Read(Hive::LocalMachine, kBrowserMain, QStringLiteral("Window Title")).text, QStringLiteral("Hacked"));
}

TEST_F(RepairTest, AUserWithoutAdministrativeRightsGetsThePerUserStepsOnly) {
  PlantKeys();
  ASSERT_TRUE(testing::GiveToChildUser(home_.Home()));
  // The lambda captures nothing and returns its failures joined. An empty string means it stopped
  // at the machine key after the 20 per-user rows.
  const QString report = testing::RunWithoutWriteRights(home_.Root(), home_.MachineHiveDir(), [] {
    RepairOutcome outcome{};
    const QStringList rows = Run(outcome);
    QStringList failures;
    if (outcome != RepairOutcome::MachineKeyUnopened) failures << QStringLiteral("did not stop at the machine key");
    if (rows != CompleteRows().mid(0, 20)) failures << QStringLiteral("rows: ") + rows.join(QLatin1Char(','));
    return failures.join(QStringLiteral("; "));
  });
  EXPECT_TRUE(report.isEmpty()) << report.toStdString();
  // Per-user values were changed and machine ones were not, the opener included.
  EXPECT_FALSE(Exists(Hive::CurrentUser, kExplorer, QStringLiteral("NoRun")));
  EXPECT_EQ(Read(Hive::CurrentUser, kSystem, QStringLiteral("DisableRegistryTools")).dword, 0u);
  EXPECT_EQ(Read(Hive::LocalMachine, kShowAll, QStringLiteral("CheckedValue")).dword, 0u);
  EXPECT_EQ(Read(Hive::LocalMachine, kOpener, QString()).text, QStringLiteral("evil.exe %1"));
}

}  // namespace
}  // namespace pylondex
