// The start-up programs list: the Run keys' listing rules, the autostart folders (shadowed, hidden
// and disabled entries), and disabling with and without the rights to write.
#include "tools/autostart.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/desktop/desktop_entry.h"
#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_home.h"

namespace pylondex {
namespace {

using platform::Hive;
using platform::RegistryKey;
using platform::RegistryType;

// Path of the Run key the tests plant into; the expected rows label such values with
// "HKEY_CURRENT_USER\" or "HKEY_LOCAL_MACHINE\" followed by this path.
const QString kRun = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// One value written into a Run key.
struct Planted {
  QString name;
  RegistryType type;
  // Raw bytes of the value; for a Dword, Plant reads only the first four bytes, low byte first.
  QByteArray data;
};

// Bytes of the text's UTF-16 units in the machine's byte order, two per unit and with no
// terminating zero, so "a.exe" gives 10 bytes.
QByteArray Utf16(const QString& text) {
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}
Planted Text(const QString& name, const QString& text) { return {name, RegistryType::Text, Utf16(text)}; }

// Creates the key if needed and writes every value in order. An ASSERT here returns from Plant
// alone, so a failed write stops the planting and marks the test failed while the test body runs
// on.
void Plant(Hive hive, const QString& path, const std::vector<Planted>& values) {
  RegistryKey key(hive);
  ASSERT_TRUE(key.Create(path));
  for (const Planted& value : values) {
    // Dwords go through WriteDword with a number rebuilt from the bytes; every other type is
    // written as raw data with its type.
    if (value.type == RegistryType::Dword) {
      quint32 number = 0;
      // Builds the number little-endian from byte 3 down to byte 0, so "\7\0\0\0" gives 7 and
      // "\0\0\1\0" gives 0x10000; data must hold at least four bytes.
      for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(value.data[i]);
      ASSERT_TRUE(key.WriteDword(value.name, number));
    } else {
      ASSERT_TRUE(key.WriteData(value.name, value.type, value.data));
    }
  }
}

// Prepends the group header and Type=Application, so each fixture body only needs its own keys.
QByteArray Entry(const QByteArray& lines) { return "[Desktop Entry]\nType=Application\n" + lines; }

// One "name | command | location" string per entry, in the listing's order, so a single comparison
// checks the order and all three fields.
QStringList Rows(const std::vector<StartupEntry>& entries) {
  QStringList rows;
  for (const StartupEntry& entry : entries) rows << entry.name + QStringLiteral(" | ") + entry.command + QStringLiteral(" | ") + entry.location;
  return rows;
}

class AutostartTest : public ::testing::Test {
 protected:
  AutostartTest() {
    // Two system config folders under the temporary root, with xdg1 listed before xdg2, so the
    // tests can tell which folder wins for files of the same name.
    environment_.Set("XDG_CONFIG_DIRS", SystemDir(1) + QLatin1Char(':') + SystemDir(2));
  }
  // For example, SystemDir(1) is the temporary root followed by "/xdg1".
  QString SystemDir(int n) const { return home_.Root() + QStringLiteral("/xdg%1").arg(n); }
  // Trailing slash so a file name can be appended directly.
  QString UserAutostart() const { return home_.ConfigHome() + QStringLiteral("/autostart/"); }
  QString SystemAutostart(int n) const { return SystemDir(n) + QStringLiteral("/autostart/"); }

  // Declared before environment_, so it is built first and destroyed last; the constructor body
  // reads its root once both exist.
  testing::TempHome home_;
  testing::ScopedEnvironment environment_;
};

TEST_F(AutostartTest, ARunKeyListsItsValuesByTheListingRules) {
  // The boundary pair: a 511-character name is listed, and one more character makes it 512.
  const QString name511(511, QLatin1Char('n'));
  // Some values drop out alone: the empty-named default, empty data, text whose first UTF-16 unit
  // is zero, and a Dword whose low two bytes are zero. Data over 1,024 bytes or a name of 512
  // characters instead ends the key, so values planted after it, such as "a", are not listed
  // either; 512 'x' characters are exactly 1,024 bytes and fit.
  const struct {
    const char* what;
    std::vector<Planted> values;
    QStringList listed;  // names, in order
  } cases[] = {
      {"texts in order", {Text("b", "b.exe"), Text("a", "a.exe")}, {"b", "a"}},
      {"the default value", {Text("", "x.exe"), Text("a", "a.exe")}, {"a"}},
      {"empty data", {Text("empty", ""), Text("a", "a.exe")}, {"a"}},
      {"data beginning with a zero", {{"zero", RegistryType::Text, Utf16(QString::fromUtf16(u"\0x.exe", 6))}, Text("a", "a")}, {"a"}},
      {"a DWORD", {{"n", RegistryType::Dword, QByteArray("\7\0\0\0", 4)}}, {"n"}},
      {"a DWORD whose first unit is zero", {{"n", RegistryType::Dword, QByteArray("\0\0\1\0", 4)}}, {}},
      {"1,024 bytes of data fit", {Text("long", QString(512, QLatin1Char('x'))), Text("a", "a")}, {"long", "a"}},
      {"1,025 bytes end the key", {Text("b", "b"), {"big", RegistryType::Binary, QByteArray(1025, 'x')}, Text("a", "a")}, {"b"}},
      {"a name of 511 characters fits", {Text(name511, "x"), Text("a", "a")}, {name511, "a"}},
      {"a name of 512 characters ends the key", {Text("b", "b"), Text(name511 + "n", "x"), Text("a", "a")}, {"b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The fixture is built once for the whole table, so the previous case's values are still in
      // the key; they are deleted here before planting.
      RegistryKey key(Hive::CurrentUser);
      // The first Open only tests that the key exists. It is then reopened with write access, its
      // values are enumerated and each one is deleted, without checking DeleteValue's result.
      if (key.Open(kRun)) {
        std::vector<platform::RegistryValue> old;
        key.Close();
        ASSERT_TRUE(key.Open(kRun, platform::RegistryAccess::Write));
        ASSERT_TRUE(key.EnumerateValues(old));
        for (const auto& value : old) key.DeleteValue(value.name);
      }
    }
    // Nothing else is planted, so every listed name comes from this one key.
    Plant(Hive::CurrentUser, kRun, c.values);
    QStringList names;
    for (const StartupEntry& entry : ListStartupEntries()) names << entry.name;
    EXPECT_EQ(names, c.listed);
  }
}

// Text stops at its first zero unit ("a.exe\0junk" shows "a.exe"). Expandable text is shown
// unexpanded, a Dword in decimal (2A gives 42), and binary data as lowercase hex bytes separated
// by spaces.
TEST_F(AutostartTest, DataShowsAsTextNumberOrBytes) {
  Plant(Hive::CurrentUser, kRun,
        {{"text", RegistryType::Text, Utf16(QString::fromUtf16(u"a.exe\0junk", 10))},
         {"expand", RegistryType::ExpandText, Utf16(QStringLiteral("%HOME%/b"))},
         {"number", RegistryType::Dword, QByteArray("\x2A\0\0\0", 4)},
         {"bytes", RegistryType::Binary, QByteArray("\x41\x00\xff", 3)}});
  EXPECT_EQ(Rows(ListStartupEntries()),
            (QStringList{"text | a.exe | HKEY_CURRENT_USER\\" + kRun, "expand | %HOME%/b | HKEY_CURRENT_USER\\" + kRun,
                         "number | 42 | HKEY_CURRENT_USER\\" + kRun, "bytes | 41 00 ff | HKEY_CURRENT_USER\\" + kRun}));
}

// Twelve keys each get one identical value, and all twelve rows are expected, so values are not
// merged across keys.
TEST_F(AutostartTest, TheTwelveKeysAreListedInTheirOrderWithTheirLocations) {
  ASSERT_EQ(RunKeys().size(), 12u);
  QStringList expected;
  for (size_t i = 0; i < RunKeys().size(); ++i) {
    // Planted from the last key to the first (i = 0 plants key 11), so an order matching RunKeys()
    // cannot come from the planting order.
    const RunKey& key = RunKeys()[RunKeys().size() - 1 - i];  // planted backwards: the order is the keys'
    Plant(key.hive, key.path, {Text("same", "/usr/bin/same")});
  }
  for (const RunKey& key : RunKeys()) expected << "same | /usr/bin/same | " + LocationLabel(key.hive, key.path);
  EXPECT_EQ(Rows(ListStartupEntries()), expected);
  // The order starts at the machine Run key and ends at the machine RunOnceEx key.
  EXPECT_EQ(expected.first(), "same | /usr/bin/same | HKEY_LOCAL_MACHINE\\" + kRun);
  EXPECT_EQ(expected.last(),
            "same | /usr/bin/same | HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx");
}

// The root name is matched in any letter case, and the path is what follows its backslash. Other
// roots and plain file paths are rejected, and for those the outputs are not checked.
TEST_F(AutostartTest, LocationLabelsNameTheirRootInAnyCase) {
  const struct {
    QString label;
    bool parsed;
    Hive hive;
    QString path;
  } cases[] = {
      {"HKEY_CURRENT_USER\\Software\\Run", true, Hive::CurrentUser, "Software\\Run"},
      {"hkey_local_machine\\Software\\Run", true, Hive::LocalMachine, "Software\\Run"},
      {"HKEY_CLASSES_ROOT\\x", false, Hive::CurrentUser, ""},
      {"/etc/xdg/autostart/a.desktop", false, Hive::CurrentUser, ""},
  };
  for (const auto& c : cases) {
    // Reset on each pass so a case can't pass on values left by the one before.
    Hive hive = Hive::CurrentUser;
    QString path;
    EXPECT_EQ(ParseLocationLabel(c.label, hive, path), c.parsed) << c.label.toStdString();
    if (c.parsed) {
      EXPECT_EQ(hive, c.hive);
      EXPECT_EQ(path, c.path);
    }
  }
}

// Expected order: registry rows first, then the user folder, then xdg1, then xdg2.
TEST_F(AutostartTest, AutostartEntriesInEffectFollowTheRegistryEntries) {
  Plant(Hive::CurrentUser, kRun, {Text("reg", "reg.exe")});
  // A user file with the same file name replaces the system one: "Mine" is listed under the user's
  // path and "System" not at all.
  ASSERT_TRUE(testing::WriteBytes(SystemAutostart(1) + "shadowed.desktop", Entry("Name=System\nExec=/usr/bin/system\n")));
  ASSERT_TRUE(testing::WriteBytes(UserAutostart() + "shadowed.desktop", Entry("Name=Mine\nExec=/usr/bin/mine\n")));
  // A user file holding only Hidden=true hides the system entry of its name and is not listed
  // itself.
  ASSERT_TRUE(testing::WriteBytes(SystemAutostart(1) + "hidden-by-user.desktop", Entry("Name=Gone\nExec=gone\n")));
  ASSERT_TRUE(testing::WriteBytes(UserAutostart() + "hidden-by-user.desktop", Entry("Hidden=true\n")));
  // A system entry hidden by its own Hidden key is left out.
  ASSERT_TRUE(testing::WriteBytes(SystemAutostart(1) + "hidden.desktop", Entry("Name=Hidden\nExec=h\nHidden=true\n")));
  // The expected row shows the Name[ar] value, and the command with "\s" turned into a space,
  // "/opt/my app --x".
  ASSERT_TRUE(testing::WriteBytes(SystemAutostart(1) + "arabic.desktop",
                        Entry("Name=Updater\nName[ar]=المحدث\nName[de]=Aktualisierung\nExec=/opt/my\\sapp --x\n")));
  // The same file name in xdg2 loses to xdg1, so "Lower" is not listed.
  ASSERT_TRUE(testing::WriteBytes(SystemAutostart(2) + "arabic.desktop", Entry("Name=Lower\nExec=lower\n")));
  ASSERT_TRUE(testing::WriteBytes(SystemAutostart(2) + "later.desktop", Entry("Name=Later\nExec=later\n")));
  // Only names ending in ".desktop" in lower case are read, and a file without a group header is
  // skipped, so none of these three appear.
  ASSERT_TRUE(testing::WriteBytes(SystemAutostart(2) + "notes.txt", Entry("Name=Not an entry\nExec=x\n")));
  ASSERT_TRUE(testing::WriteBytes(SystemAutostart(2) + "UPPER.DESKTOP", Entry("Name=Not an entry either\nExec=x\n")));
  ASSERT_TRUE(testing::WriteBytes(SystemAutostart(2) + "broken.desktop", "Name=No group\nExec=x\n"));

  EXPECT_EQ(Rows(ListStartupEntries()),
            (QStringList{"reg | reg.exe | HKEY_CURRENT_USER\\" + kRun,
                         "Mine | /usr/bin/mine | " + UserAutostart() + "shadowed.desktop",
                         "المحدث | /opt/my app --x | " + SystemAutostart(1) + "arabic.desktop",
                         "Later | later | " + SystemAutostart(2) + "later.desktop"}));
}

TEST_F(AutostartTest, TheListShowsWhatTheSessionStartsWithTheCommandThatRuns) {
  // A colon-separated desktop list. An entry is listed when OnlyShowIn names one of them (GNOME),
  // and dropped when NotShowIn names one (ubuntu) or OnlyShowIn names none (KDE).
  environment_.Set("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  const struct {
    const char* file;
    QByteArray content;
  } planted[] = {
      {"last-exec", Entry("Name=Last\nExec=/usr/bin/first\nexec=/usr/bin/lower\nExec=/usr/bin/second\n")},
      {"lower-group", "[desktop entry]\nType=Application\nName=Lower\nExec=x\n"},
      {"kde-only", Entry("Name=K\nExec=k\nOnlyShowIn=KDE;\n")},
      {"gnome-only", Entry("Name=G\nExec=g\nOnlyShowIn=KDE;GNOME;\n")},
      {"not-ubuntu", Entry("Name=U\nExec=u\nNotShowIn=ubuntu;\n")},
      {"gnome-off", Entry("Name=Off\nExec=o\nX-GNOME-Autostart-enabled=false\n")},
      {"missing-try", Entry("Name=T\nExec=t\nTryExec=/nonexistent/t\n")},
      {"repeated", Entry("Name=Before\n[Desktop Action a]\nName=Act\n[Desktop Entry]\nName=After\nExec=r\n")},
      {"shadow", Entry("Name=System\nExec=s\n")},
  };
  for (const auto& p : planted)
    ASSERT_TRUE(testing::WriteBytes(SystemAutostart(1) + p.file + ".desktop", p.content));
  // The user's entry of the name hides the system's, also when it isn't in effect itself.
  ASSERT_TRUE(testing::WriteBytes(UserAutostart() + "shadow.desktop", Entry("Name=Mine\nExec=m\nOnlyShowIn=KDE;\n")));

  // Three system files are in effect, listed in the alphabetical order of their file names. The
  // last of the repeated Exec keys wins, while lowercase "exec" is a different key. A "[desktop
  // entry]" header in the wrong case is no group, and a repeated entry group takes "After" from
  // its later part. Disabled GNOME autostart and a TryExec that doesn't exist drop the rest.
  EXPECT_EQ(Rows(ListStartupEntries()), (QStringList{"G | g | " + SystemAutostart(1) + "gnome-only.desktop",
                                                      "Last | /usr/bin/second | " + SystemAutostart(1) + "last-exec.desktop",
                                                      "After | r | " + SystemAutostart(1) + "repeated.desktop"}));
}

// Only the last Hidden key of the "[Desktop Entry]" group decides; here it is false, so the entry
// is listed. Disabling rewrites that one line to true and leaves every other byte, including the
// lowercase group and the lowercase key.
TEST_F(AutostartTest, DisablingAUserEntrySetsTheHiddenKeyThatIsRead) {
  const QByteArray own = "[desktop entry]\nHidden=false\n[Desktop Entry]\nType=Application\nName=Own\nExec=own\n"
                         "Hidden=false\nhidden=true\nHidden=false\n";
  ASSERT_TRUE(testing::WriteBytes(UserAutostart() + "own.desktop", own));
  const std::vector<StartupEntry> all = ListStartupEntries();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(DisableStartupEntries(all), DisableOutcome::Done);
  EXPECT_TRUE(ListStartupEntries().empty());
  EXPECT_EQ(testing::ReadBytes(UserAutostart() + "own.desktop"),
            QByteArray("[desktop entry]\nHidden=false\n[Desktop Entry]\nType=Application\nName=Own\nExec=own\n"
                       "Hidden=false\nhidden=true\nHidden=true\n"));
}

// The machine key's "c" is listed before the user's "a" and "b"; disabling the first two deletes
// the values from both hives and keeps "b".
TEST_F(AutostartTest, DisablingRemovesRegistryEntriesOfBothHives) {
  Plant(Hive::CurrentUser, kRun, {Text("a", "a.exe"), Text("b", "b.exe")});
  Plant(Hive::LocalMachine, kRun, {Text("c", "c.exe")});
  const std::vector<StartupEntry> all = ListStartupEntries();
  ASSERT_EQ(all.size(), 3u);
  ASSERT_EQ(all[0].name, "c");  // the machine key comes first
  EXPECT_EQ(DisableStartupEntries({all[0], all[1]}), DisableOutcome::Done);
  EXPECT_EQ(Rows(ListStartupEntries()), QStringList{"b | b.exe | HKEY_CURRENT_USER\\" + kRun});
}

TEST_F(AutostartTest, WithoutRightsToTheMachineKeyDisablingStopsThere) {
  const QString runOnce = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
  Plant(Hive::LocalMachine, kRun, {Text("machine", "m.exe")});
  Plant(Hive::CurrentUser, kRun, {Text("first", "f.exe")});
  Plant(Hive::CurrentUser, runOnce, {Text("after", "x.exe")});
  ASSERT_TRUE(testing::WriteBytes(SystemAutostart(1) + "app.desktop", Entry("Name=App\nExec=app\n")));
  // Listed as the machine value, then the user Run value, then the user RunOnce value, then the
  // autostart file.
  std::vector<StartupEntry> all = ListStartupEntries();
  ASSERT_EQ(all.size(), 4u);
  const std::vector<StartupEntry> chosen{all[1], all[0], all[2], all[3]};  // user, machine, user, autostart

  ASSERT_TRUE(testing::GiveToChildUser(home_.Home()));
  // The lambda runs without write rights to the machine hive folder. It gives an empty string only
  // when the disabling reports KeyUnwritable; anything else comes back as the report.
  const QString report = testing::RunWithoutWriteRights(home_.Root(), home_.MachineHiveDir(), [&] {
    return DisableStartupEntries(chosen) == DisableOutcome::KeyUnwritable ? QString() : QStringLiteral("not stopped");
  });
  EXPECT_TRUE(report.isEmpty()) << report.toStdString();
  // "first", chosen before the machine entry, is gone, while the machine entry and everything
  // after it stay: entries are handled in the order given, and the first failure ends the run.
  QStringList names;
  for (const StartupEntry& entry : ListStartupEntries()) names << entry.name;
  EXPECT_EQ(names, (QStringList{"machine", "after", "App"}));
  // No hidden user file was written for the system entry either.
  EXPECT_FALSE(QFileInfo::exists(UserAutostart() + "app.desktop"));
}

TEST_F(AutostartTest, DisablingASystemEntryWritesAHiddenUserEntryAndLeavesTheSystemFile) {
  // "\s" in the system file's Name is read as a space, giving "Tray Tool".
  const QByteArray system = Entry("Name=Tray\\sTool\nExec=/usr/bin/tray --x\n");
  ASSERT_TRUE(testing::WriteBytes(SystemAutostart(1) + "tray.desktop", system));
  ASSERT_TRUE(testing::WriteBytes(SystemAutostart(1) + "other.desktop", Entry("Name=Other\nExec=o\n")));
  std::vector<StartupEntry> all = ListStartupEntries();
  ASSERT_EQ(all.size(), 2u);
  ASSERT_EQ(all[1].name, "Tray Tool");

  EXPECT_EQ(DisableStartupEntries({all[1]}), DisableOutcome::Done);
  // The system file keeps every byte.
  EXPECT_EQ(testing::ReadBytes(SystemAutostart(1) + "tray.desktop"), system);
  platform::DesktopEntry written;
  // The disabling is a user file of the same name, read back as an entry with Hidden true and the
  // decoded Name and Exec.
  ASSERT_TRUE(written.Read(UserAutostart() + "tray.desktop"));
  EXPECT_EQ(written.Boolean("Hidden"), true);
  EXPECT_EQ(written.Value("Name"), "Tray Tool");
  EXPECT_EQ(written.Value("Exec"), "/usr/bin/tray --x");
  // Only the system entry that was not disabled stays listed.
  EXPECT_EQ(Rows(ListStartupEntries()), QStringList{"Other | o | " + SystemAutostart(1) + "other.desktop"});
}

TEST_F(AutostartTest, DisablingAUserEntryKeepsItsOtherLinesAndALinkIsReplacedNotFollowed) {
  // There is no Hidden key here, so disabling appends "Hidden=true" at the end and keeps the
  // comment, the X-Extra line and the rest as they were.
  const QByteArray own = "# mine\n[Desktop Entry]\nType=Application\nName=Own\nExec=own --flag\nX-Extra=1\n";
  ASSERT_TRUE(testing::WriteBytes(UserAutostart() + "own.desktop", own));
  const QByteArray target = Entry("Name=Linked\nExec=linked\n");
  ASSERT_TRUE(testing::WriteBytes(home_.Root() + "/apps/linked.desktop", target));
  // A symbolic link in the user folder to a file elsewhere. Disabling must put a file of its own
  // in the link's place and leave the target's bytes alone.
  ASSERT_TRUE(QFile::link(home_.Root() + "/apps/linked.desktop", UserAutostart() + "linked.desktop"));
  std::vector<StartupEntry> all = ListStartupEntries();
  ASSERT_EQ(all.size(), 2u);

  EXPECT_EQ(DisableStartupEntries(all), DisableOutcome::Done);
  EXPECT_TRUE(ListStartupEntries().empty());
  EXPECT_EQ(testing::ReadBytes(UserAutostart() + "own.desktop"), own + "Hidden=true\n");
  EXPECT_EQ(testing::ReadBytes(home_.Root() + "/apps/linked.desktop"), target);
  EXPECT_FALSE(QFileInfo(UserAutostart() + "linked.desktop").isSymLink());
}

TEST_F(AutostartTest, AnAutostartFolderThatCantBeWrittenStopsTheDisabling) {
  // keep.txt makes the user autostart folder exist, so it can be made unwritable.
  ASSERT_TRUE(testing::WriteBytes(SystemAutostart(1) + "a.desktop", Entry("Name=A\nExec=a\n")));
  ASSERT_TRUE(testing::WriteBytes(UserAutostart() + "keep.txt", "x"));
  Plant(Hive::CurrentUser, kRun, {Text("reg", "reg.exe")});
  const std::vector<StartupEntry> all = ListStartupEntries();
  ASSERT_EQ(all.size(), 2u);
  // The system entry comes first, and disabling it needs a new file in the user folder; that fails
  // before the registry entry is reached.
  const std::vector<StartupEntry> chosen{all[1], all[0]};
  ASSERT_TRUE(testing::GiveToChildUser(home_.Home()));
  // chopped(1) drops the trailing slash to name the folder itself; an empty report means
  // EntryUnwritable was returned.
  const QString report = testing::RunWithoutWriteRights(home_.Root(), UserAutostart().chopped(1), [&] {
    return DisableStartupEntries(chosen) == DisableOutcome::EntryUnwritable ? QString() : QStringLiteral("not stopped");
  });
  EXPECT_TRUE(report.isEmpty()) << report.toStdString();
  // Both entries are still listed: nothing was disabled, the registry value included.
  EXPECT_EQ(ListStartupEntries().size(), 2u);
}

}  // namespace
}  // namespace pylondex
