/*
 * Checks RegistryKey, which keeps keys and typed values in one file per hive that SQLite opens, as
 * the WAL side files and the direct sqlite3 access below show. A key is used by constructing it
 * for a hive, calling Create or Open (read-only unless RegistryAccess::Write is passed), then
 * reading, writing, enumerating or deleting values, and finally Close. The tests cover case-blind
 * names, enumeration order, typed reads, raw bytes, refusals that change nothing, separate hive
 * files, two threads, a child that never closes, a reader without write rights, and corrupt or
 * locked hives.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_home.h"

namespace pylondex::platform {
namespace {

// Backslash-separated like a registry path; each segment is a key, and empty segments are refused,
// as the bad paths below show.
const QString kKey = QStringLiteral("Software\\MorveLab\\Pylondex");

class RegistryTest : public ::testing::Test {
 protected:
  // Creates the key in the machine hive and writes the given text values into it.
  void WriteMachineValues(const std::vector<std::pair<QString, QString>>& values) {
    // Create leaves the key open for writing, since WriteText right after it succeeds.
    RegistryKey key(Hive::LocalMachine);
    ASSERT_TRUE(key.Create(kKey));
    for (const auto& [name, text] : values) ASSERT_TRUE(key.WriteText(name, text));
  }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions that
  // return void.
  static QStringList NamesOf(const RegistryKey& key) {
    std::vector<RegistryValue> values;
    EXPECT_TRUE(key.EnumerateValues(values));
    QStringList names;
    for (const RegistryValue& value : values) names << value.name;
    return names;
  }

  // Supplies the folders the hive files land in: ConfigHome for the user hive and MachineHiveDir
  // for the machine hive, as EachHiveHasItsOwnFile checks.
  testing::TempHome home_;
};

// The path is opened, and the value read and rewritten, under spellings that differ only in case.
// Enumeration still reports a single value named "Pwd", as first written, holding the new text.
TEST_F(RegistryTest, KeysAndValuesMatchWithoutRegardToCaseAndKeepTheirFirstSpelling) {
  WriteMachineValues({{QStringLiteral("Pwd"), QStringLiteral("first")}});

  RegistryKey key(Hive::LocalMachine);
  // A plain Open is read-only, as the failed writes further down show, so Write is asked for here.
  ASSERT_TRUE(key.Open(QStringLiteral("SOFTWARE\\morvelab\\PYLONDEX"), RegistryAccess::Write));
  QString text;
  ASSERT_TRUE(key.ReadText(QStringLiteral("pWD"), text));
  EXPECT_EQ(text, QStringLiteral("first"));

  ASSERT_TRUE(key.WriteText(QStringLiteral("PWD"), QStringLiteral("second")));
  std::vector<RegistryValue> values;
  ASSERT_TRUE(key.EnumerateValues(values));
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, QStringLiteral("Pwd"));
  EXPECT_EQ(values[0].text, QStringLiteral("second"));

  // The keys above the created one exist too, as in the registry.
  EXPECT_TRUE(RegistryKey(Hive::LocalMachine).Open(QStringLiteral("software\\MORVELAB")));
}

// Enumeration follows first writes. Rewriting "A" as a DWORD leaves a in its place under its old
// spelling, while deleting c and then writing "C" adds a new entry last, giving a, b, C.
TEST_F(RegistryTest, ValuesEnumerateInTheOrderTheyWereFirstWritten) {
  WriteMachineValues({{QStringLiteral("c"), QStringLiteral("1")},
                      {QStringLiteral("a"), QStringLiteral("2")},
                      {QStringLiteral("b"), QStringLiteral("3")}});
  RegistryKey key(Hive::LocalMachine);
  ASSERT_TRUE(key.Open(kKey, RegistryAccess::Write));
  EXPECT_EQ(NamesOf(key), (QStringList{"c", "a", "b"}));

  ASSERT_TRUE(key.WriteDword(QStringLiteral("A"), 9));  // rewriting keeps the place
  ASSERT_TRUE(key.DeleteValue(QStringLiteral("c")));
  ASSERT_TRUE(key.WriteText(QStringLiteral("C"), QStringLiteral("again")));  // written anew: last
  EXPECT_EQ(NamesOf(key), (QStringList{"a", "b", "C"}));
}

// A read succeeds only when the stored type fits: ReadText takes Text and ExpandText, and
// ReadDword takes only a DWORD. ExpandText comes back with %ProgramFiles% unexpanded. A text
// holding a character above 0xFFFF and an unpaired low surrogate reads back equal.
TEST_F(RegistryTest, TextAndDwordValuesReadOnlyAsTheirOwnType) {
  RegistryKey key(Hive::LocalMachine);
  ASSERT_TRUE(key.Create(kKey));
  ASSERT_TRUE(key.WriteDword(QStringLiteral("NoDrives"), 0xFFFFFFFFu));
  ASSERT_TRUE(key.WriteText(QStringLiteral("path"), QStringLiteral("%ProgramFiles%\\x"), RegistryType::ExpandText));
  const QString arabic = QStringLiteral("قفل \U0001F512 ") + QChar(0xDC80);  // a lone surrogate survives too
  ASSERT_TRUE(key.WriteText(QStringLiteral("label"), arabic));
  // WriteText refuses a DWORD type, so "bad" is never stored and three values remain below.
  EXPECT_FALSE(key.WriteText(QStringLiteral("bad"), QStringLiteral("1"), RegistryType::Dword));

  quint32 dword = 0;
  QString text;
  EXPECT_TRUE(key.ReadDword(QStringLiteral("nodrives"), dword));
  EXPECT_EQ(dword, 0xFFFFFFFFu);
  EXPECT_FALSE(key.ReadText(QStringLiteral("NoDrives"), text));
  EXPECT_TRUE(key.ReadText(QStringLiteral("path"), text));
  EXPECT_EQ(text, QStringLiteral("%ProgramFiles%\\x"));
  EXPECT_FALSE(key.ReadDword(QStringLiteral("path"), dword));
  EXPECT_TRUE(key.ReadText(QStringLiteral("label"), text));
  EXPECT_EQ(text, arabic);

  // A write replaces the type with the data.
  ASSERT_TRUE(key.WriteText(QStringLiteral("NoDrives"), QStringLiteral("none")));
  EXPECT_FALSE(key.ReadDword(QStringLiteral("NoDrives"), dword));
  std::vector<RegistryValue> values;
  ASSERT_TRUE(key.EnumerateValues(values));
  ASSERT_EQ(values.size(), 3u);
  // NoDrives, rewritten as text, keeps its first place but takes the new type.
  EXPECT_EQ(values[0].type, RegistryType::Text);
  EXPECT_EQ(values[1].type, RegistryType::ExpandText);
}

// WriteData stores bytes and type as given. padded is four bytes plus 96 zeros, 100 in all, and
// ReadText yields 50 characters, so it decodes two bytes per character and keeps the trailing
// zeros. The DWORD 0x01020304 is stored as 04 03 02 01, little-endian. An unnamed value with empty
// data is allowed, but a DWORD passed as raw data is refused.
TEST_F(RegistryTest, DataWritesKeepTheirExactBytesAndType) {
  RegistryKey key(Hive::LocalMachine);
  ASSERT_TRUE(key.Create(kKey));
  const QByteArray padded = QByteArray("a\0b\0", 4) + QByteArray(96, '\0');
  const QByteArray bytes("\x01\x00\xff", 3);
  ASSERT_TRUE(key.WriteData(QStringLiteral("padded"), RegistryType::Text, padded));
  ASSERT_TRUE(key.WriteData(QStringLiteral("expand"), RegistryType::ExpandText, QByteArray("%\0", 2)));
  ASSERT_TRUE(key.WriteData(QStringLiteral("bytes"), RegistryType::Binary, bytes));
  ASSERT_TRUE(key.WriteData(QString(), RegistryType::Text, QByteArray()));
  ASSERT_TRUE(key.WriteDword(QStringLiteral("number"), 0x01020304));
  EXPECT_FALSE(key.WriteData(QStringLiteral("bad"), RegistryType::Dword, QByteArray(4, '\0')));

  const struct {
    QString name;
    RegistryType type;
    QByteArray data;
  } expected[] = {{"padded", RegistryType::Text, padded},
                  {"expand", RegistryType::ExpandText, QByteArray("%\0", 2)},
                  {"bytes", RegistryType::Binary, bytes},
                  {"", RegistryType::Text, QByteArray()},
                  {"number", RegistryType::Dword, QByteArray("\x04\x03\x02\x01", 4)}};
  std::vector<RegistryValue> values;
  ASSERT_TRUE(key.EnumerateValues(values));
  ASSERT_EQ(values.size(), std::size(expected));
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].name, expected[i].name);
    EXPECT_EQ(values[i].type, expected[i].type);
    // Comparing hex strings makes a failure print readable bytes instead of raw ones with NULs.
    EXPECT_EQ(values[i].data.toHex(), expected[i].data.toHex());
    RegistryValue read;
    ASSERT_TRUE(key.ReadValue(expected[i].name, read));
    EXPECT_EQ(read.data.toHex(), expected[i].data.toHex());
  }
  QString text;
  EXPECT_TRUE(key.ReadText(QStringLiteral("padded"), text));
  EXPECT_EQ(text.size(), 50);
  EXPECT_FALSE(key.ReadText(QStringLiteral("bytes"), text));  // binary data is no text
}

// Deletion matches the name regardless of case and returns false when nothing was deleted, so a
// second delete of the same value fails.
TEST_F(RegistryTest, DeleteRemovesOnlyAnExistingValue) {
  WriteMachineValues({{QStringLiteral("access"), QStringLiteral("lock")}, {QStringLiteral("drive"), QStringLiteral("lock")}});
  RegistryKey key(Hive::LocalMachine);
  ASSERT_TRUE(key.Open(kKey, RegistryAccess::Write));
  EXPECT_TRUE(key.DeleteValue(QStringLiteral("ACCESS")));
  EXPECT_FALSE(key.DeleteValue(QStringLiteral("access")));
  EXPECT_FALSE(key.DeleteValue(QStringLiteral("missing")));
  QString text;
  EXPECT_FALSE(key.ReadText(QStringLiteral("access"), text));
  EXPECT_EQ(NamesOf(key), QStringList{"drive"});
}

// Opening a key in a hive that was never written fails and leaves no hive file behind. Create
// refuses an empty path, leading or trailing backslashes and an empty segment. After a plain Open,
// writes and deletes fail, and after Close reads fail too.
TEST_F(RegistryTest, MissingKeysBadPathsAndReadOnlyKeysFailWithoutSideEffects) {
  RegistryKey key(Hive::LocalMachine);
  EXPECT_FALSE(key.Open(kKey));
  EXPECT_FALSE(QFileInfo::exists(HiveFile(Hive::LocalMachine)));  // a read makes no hive

  for (const QString& bad : {QString(), QStringLiteral("\\Software"), QStringLiteral("Software\\"),
                             QStringLiteral("Software\\\\MorveLab")})
    EXPECT_FALSE(key.Create(bad)) << bad.toStdString();

  WriteMachineValues({{QStringLiteral("pwd"), QStringLiteral("x")}});
  EXPECT_FALSE(key.Open(kKey + QStringLiteral("\\Other")));
  ASSERT_TRUE(key.Open(kKey));
  EXPECT_FALSE(key.WriteText(QStringLiteral("pwd"), QStringLiteral("y")));
  EXPECT_FALSE(key.DeleteValue(QStringLiteral("pwd")));
  key.Close();
  QString text;
  EXPECT_FALSE(key.ReadText(QStringLiteral("pwd"), text));
}

// The user hive's file sits under ConfigHome and the machine hive's under MachineHiveDir. A key
// made in one hive is not seen in the other until it is created there.
TEST_F(RegistryTest, EachHiveHasItsOwnFile) {
  RegistryKey user(Hive::CurrentUser);
  ASSERT_TRUE(user.Create(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run")));
  ASSERT_TRUE(user.WriteText(QStringLiteral("tool"), QStringLiteral("/usr/bin/tool")));
  EXPECT_TRUE(QFileInfo::exists(home_.ConfigHome() + QStringLiteral("/Morvelhaven Lab/Pylondex/user.hive")));
  EXPECT_FALSE(RegistryKey(Hive::LocalMachine).Open(QStringLiteral("Software\\Microsoft")));

  ASSERT_TRUE(RegistryKey(Hive::LocalMachine).Create(QStringLiteral("Software\\Microsoft")));
  EXPECT_TRUE(QFileInfo::exists(home_.MachineHiveDir() + QStringLiteral("/machine.hive")));
}

// Each thread opens its own RegistryKey on the same key and writes 60 values of its own plus one
// shared name. So 2 * 60 + 1 = 121 values must exist afterwards, and no write may fail.
TEST_F(RegistryTest, TwoThreadsWriteTheSameKeyAtOnce) {
  constexpr int kWrites = 60;
  ASSERT_TRUE(RegistryKey(Hive::LocalMachine).Create(kKey));
  int failures[2] = {0, 0};
  auto writer = [&](int thread) {
    RegistryKey key(Hive::LocalMachine);
    // A failed Open counts every planned write of that thread as failed, so the checks below
    // report it.
    if (!key.Open(kKey, RegistryAccess::Write)) {
      failures[thread] = kWrites;
      return;
    }
    for (int i = 0; i < kWrites; ++i) {
      if (!key.WriteDword(QStringLiteral("t%1-%2").arg(thread).arg(i), static_cast<quint32>(i))) ++failures[thread];
      if (!key.WriteDword(QStringLiteral("shared"), static_cast<quint32>(i))) ++failures[thread];
    }
  };
  std::thread first(writer, 0);
  std::thread second(writer, 1);
  first.join();
  second.join();
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);

  RegistryKey key(Hive::LocalMachine);
  ASSERT_TRUE(key.Open(kKey));
  std::vector<RegistryValue> values;
  ASSERT_TRUE(key.EnumerateValues(values));
  EXPECT_EQ(values.size(), static_cast<size_t>(2 * kWrites + 1));
  quint32 last = 0;
  // t1-59 is the second thread's last value of its own and must hold 59.
  EXPECT_TRUE(key.ReadDword(QStringLiteral("t1-59"), last));
  EXPECT_EQ(last, 59u);
}

// The child's key is static and the child ends with _exit, so neither a destructor nor Close runs.
// The parent must still read the value, so each successful write has to stand on its own.
TEST_F(RegistryTest, ACommittedWriteSurvivesTheEndOfAProcessThatNeverClosedTheHive) {
  const QString report = testing::RunInChild([] {
    static RegistryKey key(Hive::LocalMachine);  // never closed: the child ends with _exit
    return key.Create(kKey) && key.WriteText(QStringLiteral("pwd"), QStringLiteral("kept"))
               ? QString()
               : QStringLiteral("write failed");
  });
  ASSERT_TRUE(report.isEmpty()) << report.toStdString();
  RegistryKey key(Hive::LocalMachine);
  QString text;
  ASSERT_TRUE(key.Open(kKey));
  EXPECT_TRUE(key.ReadText(QStringLiteral("pwd"), text));
  EXPECT_EQ(text, QStringLiteral("kept"));
}

// A user who may not write the machine hive still reads it, with or without the WAL files that
// the writer leaves beside it.
class ReadOnlyHiveTest : public RegistryTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReadOnlyHiveTest, AUserWithoutWriteRightsReadsButCantWrite) {
  WriteMachineValues({{QStringLiteral("access"), QStringLiteral("lock")}});
  const QString hive = HiveFile(Hive::LocalMachine);
  // After a write the hive has a -wal file beside it. The false case deletes it and the -shm file,
  // so the reader must cope with a hive that has neither.
  ASSERT_TRUE(QFileInfo::exists(hive + QStringLiteral("-wal")));
  if (!GetParam()) {
    ASSERT_TRUE(QFile::remove(hive + QStringLiteral("-wal")));
    ASSERT_TRUE(QFile::remove(hive + QStringLiteral("-shm")));
  }
  // The hive's bytes before the child runs, so the check afterwards shows that the refused writes
  // changed nothing.
  const QByteArray before = testing::ReadBytes(hive);

  // The lambda collects each failed expectation. An empty join means reading worked and every way
  // of writing, Create included, was refused.
  const QString report = testing::RunWithoutWriteRights(home_.Root(), home_.MachineHiveDir(), [] {
    QStringList failures;
    RegistryKey key(Hive::LocalMachine);
    QString text;
    if (!key.Open(kKey) || !key.ReadText(QStringLiteral("access"), text) || text != QStringLiteral("lock"))
      failures << QStringLiteral("can't read");
    if (key.WriteText(QStringLiteral("access"), QStringLiteral("unlock"))) failures << QStringLiteral("wrote read-only");
    if (RegistryKey(Hive::LocalMachine).Open(kKey, RegistryAccess::Write)) failures << QStringLiteral("opened for writing");
    if (RegistryKey(Hive::LocalMachine).Create(QStringLiteral("Software\\morvelhavenlab"))) failures << QStringLiteral("created a key");
    return failures.join(QStringLiteral(", "));
  });
  EXPECT_TRUE(report.isEmpty()) << report.toStdString();
  EXPECT_EQ(testing::ReadBytes(hive), before);
}

// Names the cases "Kept" and "Missing" after the parameter.
INSTANTIATE_TEST_SUITE_P(WalFiles, ReadOnlyHiveTest, ::testing::Values(true, false),
                         [](const auto& walCase) { return walCase.param ? "Kept" : "Missing"; });

// Two broken hives: 23 bytes of text repeated 200 times (4600 bytes) with no database header, and
// the 16-byte SQLite header string followed by 4080 filler bytes, 4096 in all. Open, Create and
// WriteText must all fail and the file must keep its bytes, so nothing repairs or replaces it.
TEST_F(RegistryTest, ACorruptHiveFailsCleanlyAndIsLeftAlone) {
  const QByteArray contents[] = {
      QByteArray("this is not a database\n").repeated(200),
      QByteArray("SQLite format 3", 16) + QByteArray(4080, '\xA5'),
  };
  for (const QByteArray& content : contents) {
    const QString hive = HiveFile(Hive::LocalMachine);
    QFile file(hive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();

    RegistryKey key(Hive::LocalMachine);
    EXPECT_FALSE(key.Open(kKey));
    EXPECT_FALSE(key.Create(kKey));
    EXPECT_FALSE(key.WriteText(QStringLiteral("pwd"), QStringLiteral("x")));
    EXPECT_EQ(testing::ReadBytes(hive), content);
  }
}

TEST_F(RegistryTest, ALockedHiveFailsCleanlyAfterTheBusyTimeout) {
  WriteMachineValues({{QStringLiteral("pwd"), QStringLiteral("x")}});
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(HiveFile(Hive::LocalMachine).toUtf8().constData(), &other), SQLITE_OK);

  // Another writer's transaction: readers go on, writers give up.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The second argument, 100, is the busy timeout of the test's name, so a blocked write gives up
  // quickly.
  RegistryKey key(Hive::LocalMachine, 100);
  EXPECT_FALSE(key.Create(kKey + QStringLiteral("\\New")));
  ASSERT_TRUE(key.Open(kKey));
  QString text;
  EXPECT_TRUE(key.ReadText(QStringLiteral("pwd"), text));
  key.Close();
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

  // A process that keeps the whole file to itself.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // In EXCLUSIVE locking mode the other connection keeps its lock after COMMIT, so even Open
  // fails. Closing that connection releases the lock, and Open works again.
  EXPECT_FALSE(key.Open(kKey));
  EXPECT_FALSE(key.Create(kKey));
  sqlite3_close(other);
  EXPECT_TRUE(key.Open(kKey));
}

}  // namespace
}  // namespace pylondex::platform
