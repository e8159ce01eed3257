/*
 * Undoes a set of user and machine registry restrictions and resets Explorer's hidden-file view,
 * the browser's pages and title, and the text-file opener. RunRepair runs three stages in order:
 * user policies, machine keys, then the remaining user keys. It stops with the outcome of the
 * first stage whose key won't open. addRow gets one label per row to show. Rows for machine keys
 * are only added in the third stage, so they appear only after the machine stage opened its first
 * key.
 */
#include "tools/repair.h"

#include <QStringList>

#include <algorithm>

#include "platform/registry/registry.h"

namespace pylondex {

namespace {

using platform::Hive;
using platform::RegistryAccess;
using platform::RegistryKey;
using platform::RegistryType;

// Each root ends in a backslash so that a key path is appended to it directly.
const QString kUserRoot = QStringLiteral("HKEY_CURRENT_USER\\");
const QString kMachineRoot = QStringLiteral("HKEY_LOCAL_MACHINE\\");

const QString kExplorerPolicies = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer");
const QString kSystemPolicies = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System");
const QString kShowAll =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\Hidden\\SHOWALL");
const QString kHiddenFileExt =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\HiddenFileExt");
const QString kMachineBrowserMain = QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer\\Main");
const QString kUserBrowserMain = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main");
const QString kTextFileOpener = QStringLiteral("SOFTWARE\\CLASSES\\txtfile\\shell\\open\\command");

// Auto-run off for every kind of drive but the unknown and the network ones.
constexpr quint32 kNoDriveTypeAutoRun = 0x9F;
// The sizes of the browser's text values and of the opener's command, in UTF-16 units.
constexpr int kBrowserTextUnits = 50;
constexpr int kOpenerUnits = 200;

// The per-user Explorer policies, in the order they are undone; all but one are deleted.
struct PolicyStep {
  const char16_t* value;
  bool listed;  // a row follows the step
};
// 22 steps, 19 of them listed; every listed step adds the same label, that of the Explorer
// policies key.
constexpr PolicyStep kExplorerSteps[] = {
    {u"NoFolderOptions", true},    {u"NoRecentDocsMenu", true},   {u"NoRecentDocsHistory", true},
    {u"ClearRecentDocsOnExit", true}, {u"NoFavoritesMenu", true}, {u"NoSMHelp", true},
    {u"NoFind", true},             {u"NoRun", true},              {u"NoLogOff", true},
    {u"StartMenuLogOff", false},   {u"NoClose", true},            {u"NoSetFolders", true},
    {u"NoSetTaskbar", true},       {u"NoWindowsUpdate", true},    {u"NoSetActiveDesktop", true},
    {u"NoActiveDesktop", false},   {u"NoActiveDesktopChanges", false}, {u"NoFileMenu", true},
    {u"NoNetConnectDisconnect", true}, {u"NoWebView", true},      {u"NoDriveTypeAutoRun", true},
    {u"RestrictRun", true},
};
// The one step that is written rather than deleted, found by its name during the loop.
const QString kAutoRunValue = QStringLiteral("NoDriveTypeAutoRun");

// The browser's text values the repair writes, in both hives.
const QString kStartPage = QStringLiteral("Start Page");
const QString kDefaultPage = QStringLiteral("default_page_url");
const QString kWindowTitle = QStringLiteral("Window Title");
const QString kBrowserName = QStringLiteral("Microsoft Internet Explorer");

// Opens the key with full access, runs `change` on it and closes it; nothing when it doesn't open.
template <typename Change>
void ChangeKey(Hive hive, const QString& path, Change change) {
  RegistryKey key(hive);
  if (key.Open(path, RegistryAccess::Write)) change(key);
}

void WriteBrowserText(Hive hive, const QString& path, const QString& name, const QString& text) {
  ChangeKey(hive, path, [&](RegistryKey& key) {
    key.WriteData(name, RegistryType::Text, PaddedText(text, kBrowserTextUnits));
  });
}

}  // namespace

// Only a platform report that is available and has major version 5 calls for the repair.
bool RepairNeeded(const platform::PlatformReport& report) { return report.available && report.major == 5; }

QByteArray PaddedText(const QString& text, int units) {
  // Fixed-size UTF-16LE data of 2 * units bytes with at most units - 1 units copied, so at least
  // one zero unit ends it: "abc" with 50 units gives 61 00 62 00 63 00 and then 94 zero bytes.
  QByteArray data(2 * units, '\0');
  const qsizetype kept = std::min<qsizetype>(text.size(), units - 1);
  for (qsizetype i = 0; i < kept; ++i) {
    const char16_t unit = text[i].unicode();
    data[2 * i] = static_cast<char>(unit & 0xff);
    data[2 * i + 1] = static_cast<char>(unit >> 8);
  }
  return data;
}

RepairOutcome RunUserRepairSteps(const std::function<void(const QString& label)>& addRow) {
  {
    RegistryKey explorer(Hive::CurrentUser);
    // Only this key failing stops the repair; the braces close it before the system policies key
    // is opened.
    if (!explorer.Open(kExplorerPolicies, RegistryAccess::Write)) return RepairOutcome::UserKeyUnopened;
    for (const PolicyStep& step : kExplorerSteps) {
      const QString value = QString::fromUtf16(step.value);
      // Results of the writes and deletes are not checked, and a listed step adds its row either
      // way.
      if (value == kAutoRunValue) explorer.WriteDword(value, kNoDriveTypeAutoRun);
      else explorer.DeleteValue(value);
      if (step.listed) addRow(kUserRoot + kExplorerPolicies);
    }
  }
  ChangeKey(Hive::CurrentUser, kSystemPolicies, [&](RegistryKey& key) {
    key.WriteDword(QStringLiteral("DisableRegistryTools"), 0);
    // The row for the system policies follows only when that key opened.
    addRow(kUserRoot + kSystemPolicies);
  });
  return RepairOutcome::Done;
}

bool RunMachineRepairSteps() {
  {
    RegistryKey showAll(Hive::LocalMachine);
    // Only the first machine key decides the outcome; the later ones are skipped quietly when they
    // won't open.
    if (!showAll.Open(kShowAll, RegistryAccess::Write)) return false;
    showAll.WriteDword(QStringLiteral("CheckedValue"), 1);
  }
  ChangeKey(Hive::LocalMachine, kHiddenFileExt,
            [](RegistryKey& key) { key.WriteDword(QStringLiteral("CheckedValue"), 1); });
  const QString homePage = QString::fromUtf16(kBrowserHomePage);
  WriteBrowserText(Hive::LocalMachine, kMachineBrowserMain, kStartPage, homePage);
  WriteBrowserText(Hive::LocalMachine, kMachineBrowserMain, kDefaultPage, homePage);
  WriteBrowserText(Hive::LocalMachine, kMachineBrowserMain, kWindowTitle, kBrowserName);
  ChangeKey(Hive::LocalMachine, kTextFileOpener, [](RegistryKey& key) {
    // The key's unnamed default value, written as expandable text so %SystemRoot% stays for
    // expansion, in a 200-unit buffer.
    key.WriteData(QString(), RegistryType::ExpandText,
                  PaddedText(QStringLiteral("%SystemRoot%\\system32\\NOTEPAD.EXE %1"), kOpenerUnits));
  });
  return true;
}

void RunUserRepairStepsAfterMachine(const std::function<void(const QString& label)>& addRow) {
  // These rows are added whether or not each machine write took effect.
  addRow(kMachineRoot + kShowAll);
  addRow(kMachineRoot + kHiddenFileExt);
  const QString homePage = QString::fromUtf16(kBrowserHomePage);
  addRow(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\"));
  WriteBrowserText(Hive::CurrentUser, kUserBrowserMain, kStartPage, homePage);
  WriteBrowserText(Hive::CurrentUser, kUserBrowserMain, kDefaultPage, homePage);
  ChangeKey(Hive::CurrentUser, kUserBrowserMain, [](RegistryKey& key) {
    // These three user values are deleted between the page values and the window title; their
    // results are not checked.
    for (const char* name : {"Settings", "Links", "SecAddSites"}) key.DeleteValue(QString::fromLatin1(name));
  });
  WriteBrowserText(Hive::CurrentUser, kUserBrowserMain, kWindowTitle, kBrowserName);
  addRow(QStringLiteral("HKEY_LOCAL_MACHINE\\Microsoft\\Internet Explorer\\"));
  addRow(kMachineRoot + kTextFileOpener);
}

RepairOutcome RunRepair(const std::function<void(const QString& label)>& addRow) {
  const RepairOutcome userSteps = RunUserRepairSteps(addRow);
  // A failed user stage returns before any machine key is touched.
  if (userSteps != RepairOutcome::Done) return userSteps;
  if (!RunMachineRepairSteps()) return RepairOutcome::MachineKeyUnopened;
  RunUserRepairStepsAfterMachine(addRow);
  return RepairOutcome::Done;
}

}  // namespace pylondex
