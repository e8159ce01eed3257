/*
 * Checks WriteProfileString against exact file bytes, then reads each written value back through
 * ReadProfileString. Each test gets a fresh QTemporaryDir through ProfileWriterTest. Encode turns
 * text into the bytes of a chosen encoding, so the parameterized edit cases build their starting
 * file and their expected result the same way, and a mismatch can only come from the writer.
 * Further tests cover which encoding a new or widened file takes, replacing the whole file while
 * keeping its mode, symbolic links, refused entries, an unwritable folder and two threads writing
 * at once.
 */
#include "platform/registry/profile_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

#include "platform/registry/codepage.h"
#include "platform/registry/profile.h"
#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"

namespace pylondex::platform {
namespace {

// The byte forms a test file can take; Ansi is whatever EncodeAnsi produces for the code page.
enum class Encoding { Utf8, Utf8WithBom, Utf16LE, Utf16BE, Ansi };

// The UTF-16 branch writes a byte order mark, then splits each 16-bit unit into its two bytes in
// the chosen order: 'a' (0x0061) becomes 61 00 little-endian and 00 61 big-endian. A character
// above 0xFFFF is already two QChar surrogates, so it comes out as two units.
QByteArray Encode(const QString& text, Encoding encoding) {
  // Declared outside the switch because a case label may not jump past an initialized local
  // declared inside it.
  QByteArray bytes;
  switch (encoding) {
    case Encoding::Utf8:
      return text.toUtf8();
    case Encoding::Utf8WithBom:
      return "\xEF\xBB\xBF" + text.toUtf8();
    case Encoding::Ansi:
      return EncodeAnsi(text);
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
      bytes = encoding == Encoding::Utf16LE ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
      for (const QChar c : text) {
        const char low = static_cast<char>(c.unicode() & 0xff);
        const char high = static_cast<char>(c.unicode() >> 8);
        if (encoding == Encoding::Utf16LE) bytes.append(low).append(high);
        else bytes.append(high).append(low);
      }
      return bytes;
  }
  // Reached only for a value outside the enumerators, and gives an empty array.
  return bytes;
}

class ProfileWriterTest : public ::testing::Test {
 protected:
  QString PathOf(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

  // Hidden entries are listed so that a leftover dot-named temporary beside the profile would
  // still show up; . and .. are left out so that a clean folder lists only real files.
  QStringList Entries() const { return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

  // Deleted with everything in it when the fixture goes, so each test starts in an empty folder.
  QTemporaryDir dir_;
};

// One edit: before and after are text that Encode turns into bytes with encoding, and section, key
// and value go to WriteProfileString unchanged.
struct EditCase {
  const char* name;
  Encoding encoding;
  QString before;
  QString section;
  QString key;
  QString value;
  QString after;
};

// Lets gtest print the case by its name instead of dumping every QString field.
void PrintTo(const EditCase& edit, std::ostream* out) { *out << edit.name; }

class ProfileEditTest : public ProfileWriterTest, public ::testing::WithParamInterface<EditCase> {};

// Writes the starting bytes, makes one edit, then demands that the whole file equal the expected
// text in the same encoding. Reading back with the default "none" tells a missing key apart from
// an empty value.
TEST_P(ProfileEditTest, ChangesOnlyTheKeysLineAndKeepsTheEncoding) {
  const EditCase& edit = GetParam();
  const QString path = PathOf(QStringLiteral("program_config.ini"));
  ASSERT_TRUE(testing::WriteBytes(path, Encode(edit.before, edit.encoding)));

  ASSERT_TRUE(WriteProfileString(path, edit.section, edit.key, edit.value));
  EXPECT_EQ(testing::ReadBytes(path), Encode(edit.after, edit.encoding));
  EXPECT_EQ(ReadProfileString(path, edit.section, edit.key, QStringLiteral("none")), edit.value);
}

// The first case shows that the section matches regardless of case, that the [Other] section's
// shield is left alone, and that the found line is rewritten without its blanks as "Shield=nodel",
// keeping the key's spelling. Added lines follow the file's own line end, \r\n or \n, and a last
// line without one gets one before anything is appended. Of two same-named sections only the first
// changes. A ;-comment, a header ending "]]" and an unclosed "[other" count neither as the key nor
// as the section.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileEditTest,
    ::testing::Values(
        EditCase{"ReplacesTheValueKeepingTheKeysSpelling", Encoding::Utf8,
                 "; Keldrum\r\n[Other]\r\nshield=x\r\n\r\n[MorveLHaven]\r\n  Shield = delete \r\ndate=12\r\n",
                 "morvelhaven", "shield", "nodel",
                 "; Keldrum\r\n[Other]\r\nshield=x\r\n\r\n[MorveLHaven]\r\nShield=nodel\r\ndate=12\r\n"},
        EditCase{"AddsAMissingKeyAfterTheSectionsLastLine", Encoding::Utf8,
                 "[morvelhaven]\ndate=3\n\n[next]\na=1\n", "morvelhaven", "shield", "delete",
                 "[morvelhaven]\ndate=3\nshield=delete\n\n[next]\na=1\n"},
        EditCase{"AppendsAMissingSectionAfterALastLineWithoutLineEnd", Encoding::Utf8, "[other]\r\na=1",
                 "morvelhaven", "shield", "delete", "[other]\r\na=1\r\n[morvelhaven]\r\nshield=delete\r\n"},
        EditCase{"ChangesOnlyTheFirstSectionOfTheName", Encoding::Utf8,
                 "[morvelhaven]\ndate=1\n[MORVELHAVEN]\nshield=old\n", "morvelhaven", "shield", "delete",
                 "[morvelhaven]\ndate=1\nshield=delete\n[MORVELHAVEN]\nshield=old\n"},
        EditCase{"TakesACommentForNoKey", Encoding::Utf8, "[morvelhaven]\n;shield=nodel\n", "morvelhaven", "shield",
                 "delete", "[morvelhaven]\n;shield=nodel\nshield=delete\n"},
        EditCase{"FillsAnEmptyFile", Encoding::Utf8, "", "morvelhaven", "date", "31", "[morvelhaven]\ndate=31\n"},
        EditCase{"AddsToAHeaderWithoutLineEnd", Encoding::Utf8, "[morvelhaven]", "morvelhaven", "date", "7",
                 "[morvelhaven]\ndate=7\n"},
        EditCase{"KeepsAUtf8ByteOrderMark", Encoding::Utf8WithBom, "[morvelhaven]\nname=قديم\n", "morvelhaven",
                 "name", "جديد", "[morvelhaven]\nname=جديد\n"},
        EditCase{"KeepsUtf16LittleEndian", Encoding::Utf16LE, "[morvelhaven]\r\nquit=false\r\nupdate=true\r\n",
                 "morvelhaven", "quit", "قفل", "[morvelhaven]\r\nquit=قفل\r\nupdate=true\r\n"},
        EditCase{"KeepsUtf16BigEndian", Encoding::Utf16BE, "[a]\r\nx=1\r\n", "morvelhaven", "shield", "nodel",
                 "[a]\r\nx=1\r\n[morvelhaven]\r\nshield=nodel\r\n"},
        EditCase{"ReplacesAKeyWithoutValueWhichIsTheLineTheReaderAnswersFrom", Encoding::Utf8,
                 "[morvelhaven]\nshield\nshield=delete\n", "morvelhaven", "shield", "nodel",
                 "[morvelhaven]\nshield=nodel\nshield=delete\n"},
        EditCase{"TakesAHeaderUpToItsLastBracketForAnotherSection", Encoding::Utf8, "[morvelhaven]]\nshield=x\n",
                 "morvelhaven", "shield", "nodel", "[morvelhaven]]\nshield=x\n[morvelhaven]\nshield=nodel\n"},
        EditCase{"TakesAnUnclosedHeaderForALineOfTheSection", Encoding::Utf8, "[morvelhaven]\n[other\nshield=x\n",
                 "morvelhaven", "shield", "nodel", "[morvelhaven]\n[other\nshield=nodel\n"},
        EditCase{"FindsAKeyAmongCaretZBlanks", Encoding::Utf8, "[morvelhaven]\x1A\n\x1Ashield\x1A=x\n", "morvelhaven",
                 "shield", "nodel", "[morvelhaven]\x1A\nshield=nodel\n"},
        EditCase{"KeepsTheAnsiCodePage", Encoding::Ansi, "[morvelhaven]\r\nname=الاسم\r\n", "morvelhaven", "date",
                 "مرحبا", "[morvelhaven]\r\nname=الاسم\r\ndate=مرحبا\r\n"}),
    [](const auto& editCase) { return std::string(editCase.param.name); });

// The starting file is code-page text, and the new value holds a character that the next test
// labels beyond the code page. The whole file, old lines included, is expected to be rewritten as
// UTF-8 behind a byte order mark, so both the new and the old value still read back.
TEST_F(ProfileWriterTest, AnAnsiFileBecomesUtf8WithAMarkRatherThanLoseCharacters) {
  const QString path = PathOf(QStringLiteral("config.ini"));
  ASSERT_TRUE(testing::WriteBytes(path, EncodeAnsi(QStringLiteral("[morvelhaven]\r\nname=الاسم\r\n"))));
  ASSERT_TRUE(WriteProfileString(path, QStringLiteral("morvelhaven"), QStringLiteral("mark"), QStringLiteral("✓ تم")));
  EXPECT_EQ(testing::ReadBytes(path), "\xEF\xBB\xBF" + QStringLiteral("[morvelhaven]\r\nname=الاسم\r\nmark=✓ تم\r\n").toUtf8());
  EXPECT_EQ(ReadProfileString(path, QStringLiteral("morvelhaven"), QStringLiteral("mark"), QString()), QStringLiteral("✓ تم"));
  EXPECT_EQ(ReadProfileString(path, QStringLiteral("morvelhaven"), QStringLiteral("name"), QString()), QStringLiteral("الاسم"));
}

// A missing file is created with \n line ends and no mark for plain text, in the code page for
// text it can hold, and as UTF-8 with a mark otherwise. Entries shows that nothing else is left
// beside it.
TEST_F(ProfileWriterTest, ANewFileIsMadeWhenMissingInTheAnsiCodePage) {
  const struct {
    const char* what;
    QString value;
    QByteArray file;
  } cases[] = {
      {"plain text", QStringLiteral("nodel"), "[morvelhaven]\nshield=nodel\n"},
      {"Arabic in the code page", QStringLiteral("الاسم"), EncodeAnsi(QStringLiteral("[morvelhaven]\nshield=الاسم\n"))},
      {"beyond the code page", QStringLiteral("✓"), "\xEF\xBB\xBF" + QStringLiteral("[morvelhaven]\nshield=✓\n").toUtf8()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = PathOf(QStringLiteral("program_config.ini"));
    // All three cases share one path, so the previous case's file is removed first; otherwise the
    // writer would edit that file rather than create a new one.
    QFile::remove(path);
    ASSERT_TRUE(WriteProfileString(path, QStringLiteral("morvelhaven"), QStringLiteral("shield"), c.value));
    EXPECT_EQ(testing::ReadBytes(path), c.file);
    EXPECT_EQ(ReadProfileString(path, QStringLiteral("morvelhaven"), QStringLiteral("shield"), QString()), c.value);
    EXPECT_EQ(Entries(), QStringList{"program_config.ini"});
  }
}

TEST_F(ProfileWriterTest, TheFileIsReplacedWholeAndKeepsItsPermissions) {
  const QString path = PathOf(QStringLiteral("program_config.ini"));
  const QByteArray before("[morvelhaven]\nshield=delete\n");
  ASSERT_TRUE(testing::WriteBytes(path, before));
  // The mode is set on purpose, so a replacement file that came out with a default mode would fail
  // the check at the end.
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  // A second name for the old file: a write in place would change what it shows.
  ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(PathOf(QStringLiteral("old"))).constData()), 0);

  ASSERT_TRUE(WriteProfileString(path, QStringLiteral("morvelhaven"), QStringLiteral("shield"), QStringLiteral("nodel")));
  EXPECT_EQ(testing::ReadBytes(PathOf(QStringLiteral("old"))), before);
  EXPECT_EQ(testing::ReadBytes(path), QByteArray("[morvelhaven]\nshield=nodel\n"));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(), (QStringList{"old", "program_config.ini"}));  // no temporary file left
}

// Writing through the link must change the file it points to and leave the link in place. Renaming
// a new file onto the link's path would turn config.ini into a regular file and leave
// real/config.ini as it was.
TEST_F(ProfileWriterTest, ASymbolicLinkIsFollowedAndKept) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("real")));
  const QString real = PathOf(QStringLiteral("real/config.ini"));
  ASSERT_TRUE(testing::WriteBytes(real, "[morvelhaven]\nquit=false\n"));
  const QString link = PathOf(QStringLiteral("config.ini"));
  ASSERT_TRUE(QFile::link(real, link));

  ASSERT_TRUE(WriteProfileString(link, QStringLiteral("morvelhaven"), QStringLiteral("quit"), QStringLiteral("true")));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(testing::ReadBytes(real), QByteArray("[morvelhaven]\nquit=true\n"));
}

// Each refused entry would add a line, a NUL or a carriage return, or would make a key or section
// that reads back as something else: a key holding '=' or starting with ';' or '[', an empty key,
// or a section holding ']' or a line break or made only of a blank. The file must keep its bytes
// after all ten, and a folder path or a path inside a missing folder also fails.
TEST_F(ProfileWriterTest, EntriesThatWouldBreakTheFileAreRefused) {
  const QString path = PathOf(QStringLiteral("config.ini"));
  const QByteArray before("[morvelhaven]\nquit=false\n");
  ASSERT_TRUE(testing::WriteBytes(path, before));
  const struct {
    QString section, key, value;
  } refused[] = {
      {"morvelhaven", "quit", "true\n[x]"}, {"morvelhaven", "quit", QStringLiteral("a") + QChar(0) + "b"},
      {"morvelhaven", "quit", "a\rb"},      {"morvelhaven", "a=b", "1"},
      {"morvelhaven", "", "1"},             {"morvelhaven", ";quit", "1"},
      {"morvelhaven", "[quit", "1"},        {"a]b", "quit", "1"},
      {" ", "quit", "1"},                   {"morvel\nhaven", "quit", "1"},
  };
  for (const auto& entry : refused) {
    EXPECT_FALSE(WriteProfileString(path, entry.section, entry.key, entry.value))
        << entry.section.toStdString() << " / " << entry.key.toStdString() << " / " << entry.value.toStdString();
  }
  EXPECT_EQ(testing::ReadBytes(path), before);
  EXPECT_FALSE(WriteProfileString(dir_.path(), QStringLiteral("morvelhaven"), QStringLiteral("quit"), QStringLiteral("1")));
  EXPECT_FALSE(WriteProfileString(PathOf(QStringLiteral("missing/config.ini")), QStringLiteral("morvelhaven"),
                                  QStringLiteral("quit"), QStringLiteral("1")));
}

// The write runs through RunWithoutWriteRights with the folder as its second argument. The
// lambda's text becomes the report, which stays empty when the write failed as required.
// Afterwards the file must keep its bytes, and the folder must hold no leftover temporary.
TEST_F(ProfileWriterTest, AFolderThatCantBeWrittenLeavesTheFileAsItWas) {
  const QString folder = PathOf(QStringLiteral("locked"));
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("locked")));
  const QString path = folder + QStringLiteral("/program_config.ini");
  const QByteArray before("[morvelhaven]\nshield=delete\n");
  ASSERT_TRUE(testing::WriteBytes(path, before));

  const QString report = testing::RunWithoutWriteRights(dir_.path(), folder, [&] {
    return WriteProfileString(path, QStringLiteral("morvelhaven"), QStringLiteral("shield"), QStringLiteral("nodel"))
               ? QStringLiteral("wrote without write rights")
               : QString();
  });
  EXPECT_TRUE(report.isEmpty()) << report.toStdString();
  EXPECT_EQ(testing::ReadBytes(path), before);
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"program_config.ini"});
}

// Each of two threads writes 40 keys of its own into one file. If one thread's read-modify-write
// missed the other's latest write, the other's keys would be dropped, so all 80 must read back.
TEST_F(ProfileWriterTest, WritersAtTheSameTimeLoseNoKey) {
  constexpr int kKeys = 40;
  const QString path = PathOf(QStringLiteral("program_config.ini"));
  // One slot per thread, so no counter is shared while the threads run; the slots are summed only
  // after both joins.
  int failures[2] = {0, 0};
  auto writer = [&](int thread) {
    for (int i = 0; i < kKeys; ++i)
      if (!WriteProfileString(path, QStringLiteral("morvelhaven"), QStringLiteral("k%1-%2").arg(thread).arg(i),
                              QString::number(i)))
        ++failures[thread];
  };
  std::thread first(writer, 0);
  std::thread second(writer, 1);
  first.join();
  second.join();
  EXPECT_EQ(failures[0] + failures[1], 0);
  for (int thread = 0; thread < 2; ++thread)
    for (int i = 0; i < kKeys; ++i)
      EXPECT_EQ(ReadProfileString(path, QStringLiteral("morvelhaven"), QStringLiteral("k%1-%2").arg(thread).arg(i),
                                  QStringLiteral("none")),
                QString::number(i));
}

}  // namespace
}  // namespace pylondex::platform
