/*
 * Checks the profile reader against the way Windows reads INI files. ReadProfileString looks up
 * one key, while ProfileSection reads a section once, up to a byte bound, for many lookups. Each
 * case writes its bytes to the same file in a temporary folder. Read then checks that both ways
 * agree before the answer is compared.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/profile.h"
#include "tests/support/fixture_drive.h"

namespace pylondex::platform {
namespace {

// Writes the little-endian byte order mark FF FE, then each UTF-16 code unit with its low byte
// first, so 'A' becomes 41 00.
QByteArray Utf16LE(const QString& text) {
  QByteArray out("\xFF\xFE", 2);
  for (const QChar c : text) {
    out.append(static_cast<char>(c.unicode() & 0xFF));
    out.append(static_cast<char>(c.unicode() >> 8));
  }
  return out;
}

class Profile : public ::testing::Test {
 protected:
  // Every call rewrites the same test.ini, so each case sees only its own bytes.
  QString Write(const QByteArray& content) {
    const QString path = dir_.path() + QStringLiteral("/test.ini");
    EXPECT_TRUE(testing::WriteFile(path, content));
    return path;
  }
  // The value as a single lookup reads it; a section read once for many lookups must agree.
  QString Read(const QByteArray& content, const char* section, const char* key) {
    const QString path = Write(content);
    const QString value = ReadProfileString(path, QLatin1String(section), QLatin1String(key), QStringLiteral("none"));
    // With kWholeProfile as the bound, the section read covers the whole file, so its answer must
    // match the single lookup's.
    EXPECT_EQ(ProfileSection(path, QLatin1String(section), kWholeProfile).Value(QLatin1String(key), QStringLiteral("none")), value)
        << content.left(80).constData();
    return value;
  }
  QTemporaryDir dir_;
};

// Quotes are dropped only when they enclose the whole value, the first line of a key wins whatever
// its case, and only the first section of a name is searched; this reader still opens a section
// for an unclosed header.
TEST_F(Profile, LooksUpLikeTheWindowsReader) {
  struct Case {
    const char* content;
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"[autorun]\r\nOPEN=Setup.EXE\r\n", "AutoRun", "open", "Setup.EXE"},
      {"  [ AutoRun ]  \nopen  =  run.exe /s  \n", "autorun", "OPEN", "run.exe /s"},
      {"[AutoRun]\nopen=\"quoted.exe\"\n", "AutoRun", "open", "quoted.exe"},
      {"[AutoRun]\nopen=\"a.exe\" /x\n", "AutoRun", "open", "\"a.exe\" /x"},
      {"[AutoRun]\n;open=commented.exe\n", "AutoRun", "open", "none"},
      {"[Other]\nopen=x.exe\n[AutoRun]\nicon=a.ico\n", "AutoRun", "open", "none"},
      {"[AutoRun]\nopen=first.exe\nopen=second.exe\n", "AutoRun", "open", "first.exe"},
      {"[AutoRun]\nOpen=first.exe\nopen=second.exe\n", "AutoRun", "open", "first.exe"},
      {"[AutoRun]\nicon=a.ico\n[autorun]\nopen=second-section.exe\n", "AutoRun", "open", "none"},
      {"[AutoRun]\nshell\\open\\command=cmd.bat\n", "AutoRun", "SHELL\\OPEN\\COMMAND", "cmd.bat"},
      {"[AutoRun]\nopen=\n", "AutoRun", "open", ""},
      {"open=nosection.exe\n", "AutoRun", "open", "none"},
      {"[AutoRun\nopen=unclosed.exe\n", "AutoRun", "open", "unclosed.exe"},
      {"[AutoRun]\rOPEN=cr-only.exe\r", "AutoRun", "open", "cr-only.exe"},
      {"", "AutoRun", "open", "none"},
  };
  // Each failure message shows the file's content, since the cases carry no names.
  for (const Case& c : cases) EXPECT_EQ(Read(c.content, c.section, c.key), QString::fromUtf8(c.expected)) << c.content;
}

TEST_F(Profile, ReadsEveryEncoding) {
  const QString arabic = QStringLiteral("برنامج.exe");
  EXPECT_EQ(Read(Utf16LE(QStringLiteral("[AutoRun]\r\nopen=") + arabic + QStringLiteral("\r\n")), "AutoRun", "open"), arabic);
  EXPECT_EQ(Read("\xEF\xBB\xBF[AutoRun]\nopen=" + arabic.toUtf8() + "\n", "AutoRun", "open"), arabic);
  // Without any mark, these UTF-8 bytes still read back as the Arabic text.
  EXPECT_EQ(Read("[AutoRun]\nopen=" + arabic.toUtf8() + "\n", "AutoRun", "open"), arabic);
  // Windows-1256: 0xC8 0xD1 is "بر".
  EXPECT_EQ(Read("[AutoRun]\nopen=\xC8\xD1.exe\n", "AutoRun", "open"), QStringLiteral("بر.exe"));
}

TEST_F(Profile, BinaryAndHugeFilesAreReadSafely) {
  // NUL bytes end a line, so keys after them still count.
  EXPECT_EQ(Read(QByteArray("[AutoRun]\0\0open=after-nul.exe\0garbage", 38), "AutoRun", "open"), QStringLiteral("after-nul.exe"));
  // A line far longer than any value, with no line end at all, then a key.
  QByteArray huge("[AutoRun]\n");
  // 8 MiB with no line end means the reader must move past an over-long line rather than stop at
  // it.
  huge += QByteArray(8 * 1024 * 1024, 'A');
  huge += "\nopen=late.exe\n";
  EXPECT_EQ(Read(huge, "AutoRun", "open"), QStringLiteral("late.exe"));
  // A value longer than the longest line is cut, never grown without bound.
  QByteArray longValue("[AutoRun]\nopen=");
  longValue += QByteArray(1024 * 1024, 'b');
  // The line is cut at kMaxProfileLine characters, and "open=" takes 5 of them, so the value holds
  // kMaxProfileLine - 5 letters.
  EXPECT_EQ(Read(longValue, "AutoRun", "open").size(), kMaxProfileLine - 5);
  // A UTF-16 file with an odd byte at the end.
  EXPECT_EQ(Read(Utf16LE(QStringLiteral("[AutoRun]\nopen=odd.exe\n")) + "\x41", "AutoRun", "open"), QStringLiteral("odd.exe"));
}

TEST_F(Profile, SectionReadsNoFurtherThanItsBound) {
  const QByteArray text = "[AutoRun]\nopen=a.exe\nicon=b.ico\n";  // "icon" starts at byte 21
  struct Case {
    QByteArray content;
    qint64 maxBytes;
    const char* key;
    const char* expected;
  } cases[] = {
      {text, text.size(), "icon", "b.ico"},
      {text, 21, "open", "a.exe"},
      {text, 21, "icon", "none"},
      {text, 29, "icon", "b.i"},  // a line that the bound cuts ends there
      {text, 0, "open", "none"},
      {Utf16LE(QString::fromLatin1(text)), 2 + 2 * 21, "open", "a.exe"},  // the bound counts bytes
      {Utf16LE(QString::fromLatin1(text)), 2 + 2 * 21, "icon", "none"},
  };
  // With a bound of 29, bytes 21 through 28 are "icon=b.i", so the value is "b.i"; with 0 nothing
  // is read and the default comes back. In UTF-16 each character takes 2 bytes after the 2-byte
  // mark, so 2 + 2 * 21 covers exactly the first two lines.
  for (const Case& c : cases) {
    const QString path = Write(c.content);
    EXPECT_EQ(ProfileSection(path, QStringLiteral("autorun"), c.maxBytes).Value(QLatin1String(c.key), QStringLiteral("none")),
              QLatin1String(c.expected))
        << c.maxBytes << " " << c.key;
  }
}

// A folder given as the file's path answers the default, just like a missing file.
TEST_F(Profile, MissingFileOrFolderGivesTheDefault) {
  EXPECT_EQ(ReadProfileString(dir_.path() + QStringLiteral("/none.ini"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("dflt")),
            QStringLiteral("dflt"));
  EXPECT_EQ(ReadProfileString(dir_.path(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("dflt")), QStringLiteral("dflt"));
  EXPECT_EQ(ProfileSection(dir_.path(), QStringLiteral("a"), kWholeProfile).Value(QStringLiteral("b"), QStringLiteral("dflt")),
            QStringLiteral("dflt"));
}

}  // namespace
}  // namespace pylondex::platform
