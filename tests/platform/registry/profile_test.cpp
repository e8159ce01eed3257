// The profile reader, rule by rule, as Windows reads a profile file: lookups, lines of any length,
// the blanks it trims (and only those), encodings, keys without "=", and section headers.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/registry/codepage.h"
#include "platform/registry/profile.h"
#include "tests/support/file_bytes.h"

namespace pylondex::platform {
namespace {

// Writes the byte order mark for the chosen order, FF FE for little-endian or FE FF for
// big-endian, then each UTF-16 code unit in that order, so 'A' is 41 00 or 00 41.
QByteArray Utf16(const QString& text, bool littleEndian) {
  QByteArray out = littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
  for (const QChar c : text) {
    const auto low = static_cast<char>(c.unicode() & 0xFF);
    const auto high = static_cast<char>(c.unicode() >> 8);
    if (littleEndian) out.append(low).append(high);
    else out.append(high).append(low);
  }
  return out;
}
// A short form for the little-endian files most cases use.
QByteArray Utf16LE(const QString& text) { return Utf16(text, true); }

// One lookup in a file's bytes, and what it must answer ("none" is the default).
struct Case {
  // Printed when the check fails, so that each case in a table can be told apart.
  const char* what;
  QByteArray content;
  const char* section;
  const char* key;
  // A QString, so that a case can expect text built at run time, such as DecodeAnsi's result.
  QString expected;
};

// A fresh temporary folder for each test, which QTemporaryDir removes when the fixture goes.
class Profile : public ::testing::Test {
 protected:
  // Every call rewrites the same test.ini, so each case sees only its own bytes.
  QString Write(const QByteArray& content) {
    const QString path = dir_.path() + QStringLiteral("/test.ini");
    EXPECT_TRUE(testing::WriteBytes(path, content));
    return path;
  }
  // The value as a single lookup reads it; a section read once for many lookups must agree.
  QString Read(const QByteArray& content, const char* section, const char* key) {
    const QString path = Write(content);
    // fromUtf8 lets section and key names such as the Arabic ones reach the reader as text.
    const QString value = ReadProfileString(path, QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("none"));
    // With kMaxProfileBytes as the bound, the section read must reach as far as the single lookup
    // does.
    EXPECT_EQ(ProfileSection(path, QString::fromUtf8(section), kMaxProfileBytes)
                  .Value(QString::fromUtf8(key), QStringLiteral("none")),
              value)
        << content.left(80).constData();
    return value;
  }
  // Each case goes through Read, so both ways of reading are checked, and a failure is labelled
  // with the case's description.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(Read(c.content, c.section, c.key), c.expected) << c.what;
  }
  QTemporaryDir dir_;
};

TEST_F(Profile, LooksUpLikeTheWindowsReader) {
  // Single quotes around the whole value are dropped as double quotes are, a lone quote stays, and
  // only the first "=" splits the line, so a later one stays in the value.
  Check({
      {"names match in any case", "[autorun]\r\nOPEN=Setup.EXE\r\n", "AutoRun", "open", "Setup.EXE"},
      {"blanks around names and values", "  [ AutoRun ]  \nopen  =  run.exe /s  \n", "autorun", "OPEN", "run.exe /s"},
      {"quotes around the whole value", "[AutoRun]\nopen=\"quoted.exe\"\n", "AutoRun", "open", "quoted.exe"},
      {"single quotes too", "[AutoRun]\nopen='quoted.exe'\n", "AutoRun", "open", "quoted.exe"},
      {"quotes that don't enclose it all", "[AutoRun]\nopen=\"a.exe\" /x\n", "AutoRun", "open", "\"a.exe\" /x"},
      {"a lone quote", "[AutoRun]\nopen=\"\n", "AutoRun", "open", "\""},
      {"a comment", "[AutoRun]\n;open=commented.exe\n", "AutoRun", "open", "none"},
      {"another section's key", "[Other]\nopen=x.exe\n[AutoRun]\nicon=a.ico\n", "AutoRun", "open", "none"},
      {"the first line of a key", "[AutoRun]\nopen=first.exe\nopen=second.exe\n", "AutoRun", "open", "first.exe"},
      {"the first line in any case", "[AutoRun]\nOpen=first.exe\nopen=second.exe\n", "AutoRun", "open", "first.exe"},
      {"only the first section of a name", "[AutoRun]\nicon=a.ico\n[autorun]\nopen=second-section.exe\n", "AutoRun",
       "open", "none"},
      {"keys with backslashes", "[AutoRun]\nshell\\open\\command=cmd.bat\n", "AutoRun", "SHELL\\OPEN\\COMMAND", "cmd.bat"},
      {"an empty value is a value", "[AutoRun]\nopen=\n", "AutoRun", "open", ""},
      {"a key before any section", "open=nosection.exe\n", "AutoRun", "open", "none"},
      {"lines ended by CR alone", "[AutoRun]\rOPEN=cr-only.exe\r", "AutoRun", "open", "cr-only.exe"},
      {"a value holding \"=\"", "[AutoRun]\nopen=a.exe x=1\n", "AutoRun", "open", "a.exe x=1"},
      {"an empty file", "", "AutoRun", "open", "none"},
  });
}

// Within the bound, lines of any length are read whole: tens of kilobytes of blanks before a
// header, key or value, a value of hundreds of kilobytes, and a line of megabytes before the key
// all leave the answer intact.
TEST_F(Profile, ALineIsNeverCutWithinTheFileBound) {
  const QByteArray blanks(96 * 1024, ' ');
  const QByteArray tabs(64 * 1024, '\t');
  // 300 KiB of letters, expected back in full rather than cut at some line length.
  const QByteArray longValue(300 * 1024, 'b');
  Check({
      {"a value after tens of kilobytes of blanks", "[AutoRun]\nopen=" + blanks + "far.exe\n", "AutoRun", "open",
       "far.exe"},
      {"a key after tens of kilobytes of blanks", "[AutoRun]\n" + blanks + "open=far.exe\n", "AutoRun", "open", "far.exe"},
      {"blanks on both sides of the \"=\"", "[AutoRun]\n" + tabs + "open" + blanks + "=" + tabs + "far.exe" + blanks,
       "AutoRun", "open", "far.exe"},
      {"a header after tens of kilobytes of blanks", blanks + "[AutoRun]" + blanks + "\nopen=far.exe", "AutoRun", "open",
       "far.exe"},
      {"a value of hundreds of kilobytes", "[AutoRun]\nopen=" + longValue + "\n", "AutoRun", "open",
       QString::fromLatin1(longValue)},
      {"a line of megabytes before the key", "[AutoRun]\n" + QByteArray(8 * 1024 * 1024, 'A') + "\nopen=late.exe\n",
       "AutoRun", "open", "late.exe"},
  });
}

// Ctrl-Z (0x1A) is trimmed wherever blanks are: around a header, a key, the "=" and a value,
// inside the brackets, and as padding at the end of the file, in ANSI and UTF-16 files alike;
// inside a value it stays.
TEST_F(Profile, CaretZCountsAsABlank) {
  Check({
      {"after a header and a value", "[AutoRun]\x1A\nopen=a.exe\x1A\x1A\n", "AutoRun", "open", "a.exe"},
      {"around every part of a line", "\x1A[AutoRun]\n\x1A open \x1A=\x1A a.exe \x1A", "AutoRun", "open", "a.exe"},
      {"inside the brackets", "[\x1A" "AutoRun\x1A]\nopen=a.exe\n", "AutoRun", "open", "a.exe"},
      {"a file padded with it", "[AutoRun]\nopen=a.exe\n" + QByteArray(4096, '\x1A'), "AutoRun", "open", "a.exe"},
      {"inside a value it stays", "[AutoRun]\nopen=a\x1A" "b.exe\n", "AutoRun", "open", QStringLiteral("a\x1A" "b.exe")},
      {"in a UTF-16 file", Utf16LE(QStringLiteral("[AutoRun]\x1A\r\n\x1A" "open=a.exe\x1A\r\n")), "AutoRun", "open",
       "a.exe"},
  });
}

// The trimmed set is tab, vertical tab, form feed and space, plus Ctrl-Z. Any other space, whether
// ANSI 0xA0 or Unicode U+2003 and U+3000, stays in the name or value, so a key or section holding
// one does not match. Quotes are removed only after trimming, so blanks inside them survive.
TEST_F(Profile, OnlyTheBlanksWindowsTrimsAreTrimmed) {
  // Decoded from ANSI 0xA0, the value keeps U+00A0 at both ends.
  const QString nbsp(QChar(0x00A0));
  Check({
      {"tab, vertical tab, form feed and space", "[AutoRun]\n\t\v\fopen\t\v\f =\t\v\f a.exe \t\v\f\n", "AutoRun", "open",
       "a.exe"},
      // 0xA0 is the no-break space in the ANSI code page.
      {"a no-break space is part of the value", "[AutoRun]\nopen=\xA0" "a.exe\xA0\n", "AutoRun", "open",
       nbsp + "a.exe" + nbsp},
      {"a no-break space is part of the key", "[AutoRun]\n\xA0open=a.exe\n", "AutoRun", "open", "none"},
      {"a no-break space is part of the section", "[\xA0" "AutoRun]\nopen=a.exe\n", "AutoRun", "open", "none"},
      {"other Unicode spaces stay", "\xEF\xBB\xBF[AutoRun]\nopen=\xE2\x80\x83" "a.exe\xE3\x80\x80\n", "AutoRun", "open",
       QStringLiteral("\u2003a.exe\u3000")},
      {"blanks inside quotes stay", "[AutoRun]\nopen=\" a.exe \"\n", "AutoRun", "open", " a.exe "},
  });
}

// Only a mark at the very start selects UTF-8 or UTF-16. Every other file, even valid UTF-8, is
// decoded with DecodeAnsi, so a section named in unmarked UTF-8 bytes does not match the Arabic
// name.
TEST_F(Profile, AFileIsReadInTheEncodingItsMarkShowsElseInTheAnsiCodePage) {
  const QString arabic = QStringLiteral("برنامج.exe");
  // The Arabic name's UTF-8 bytes, which are expected back through DecodeAnsi when no mark
  // precedes them.
  const QByteArray utf8 = arabic.toUtf8();
  Check({
      {"valid UTF-8 without a mark is ANSI text", "[AutoRun]\nopen=" + utf8 + "\n", "AutoRun", "open", DecodeAnsi(utf8)},
      // Windows-1256: 0xC8 0xD1 is "بر".
      {"ANSI text", "[AutoRun]\nopen=\xC8\xD1.exe\n", "AutoRun", "open", QStringLiteral("بر.exe")},
      {"a UTF-8 mark", "\xEF\xBB\xBF[AutoRun]\nopen=" + utf8 + "\n", "AutoRun", "open", arabic},
      {"a UTF-16 little-endian mark", Utf16(QStringLiteral("[AutoRun]\r\nopen=") + arabic + QStringLiteral("\r\n"), true),
       "AutoRun", "open", arabic},
      {"a UTF-16 big-endian mark", Utf16(QStringLiteral("[AutoRun]\r\nopen=") + arabic + QStringLiteral("\r\n"), false),
       "AutoRun", "open", arabic},
      {"a mark later in the file is text", "[AutoRun]\nopen=\xEF\xBB\xBF" "a.exe\n", "AutoRun", "open",
       DecodeAnsi(QByteArray("\xEF\xBB\xBF" "a.exe"))},
      {"a section named in Arabic, ANSI", "[\xC8\xD1]\nopen=a.exe\n", "بر", "open", "a.exe"},
      {"a section named in Arabic, UTF-8 without a mark", "[" + QStringLiteral("بر").toUtf8() + "]\nopen=a.exe\n", "بر",
       "open", "none"},
      {"a UTF-16 file with an odd byte at the end", Utf16LE(QStringLiteral("[AutoRun]\nopen=odd.exe\n")) + "\x41",
       "AutoRun", "open", "odd.exe"},
  });
}

// A key line with no "=" counts as that key's first line, with no value: the lookup answers the
// default and later lines of the key are not reached, while an earlier "key=value" line still
// wins. Neither "openx" nor a bare "=" counts as the key.
TEST_F(Profile, AKeyWithoutEqualsSignIsThereWithoutAValue) {
  Check({
      {"it answers the default", "[AutoRun]\nopen\n", "AutoRun", "open", "none"},
      {"a later value doesn't win over it", "[AutoRun]\nopen\nopen=a.exe\n", "AutoRun", "open", "none"},
      {"nor one in another case, with blanks", "[AutoRun]\n  OPEN \x1A\nopen=a.exe\n", "AutoRun", "open", "none"},
      {"an earlier value wins over it", "[AutoRun]\nopen=a.exe\nopen\n", "AutoRun", "open", "a.exe"},
      {"another key's name doesn't count", "[AutoRun]\nopenx\nopen=a.exe\n", "AutoRun", "open", "a.exe"},
      {"a line of only \"=\" has no key", "[AutoRun]\n=\nopen=a.exe\n", "AutoRun", "open", "a.exe"},
      {"an empty value is no absent key", "[AutoRun]\nopen=\nopen=a.exe\n", "AutoRun", "open", ""},
  });
}

// A header's name runs from its first "[" to its last "]". So "[Auto]Run]" names "Auto]Run" and
// "[AutoRun]]" names "AutoRun]". A line with no closing bracket, or with no opening one, is no
// header and leaves the current section going, while "[]" is an empty-named section that ends it.
TEST_F(Profile, ASectionHeaderEndsAtItsLastClosingBracket) {
  Check({
      {"a doubled bracket is part of the name", "[AutoRun]]\nopen=a.exe\n", "AutoRun", "open", "none"},
      {"the name up to the last bracket", "[Auto]Run]\nopen=a.exe\n", "Auto]Run", "open", "a.exe"},
      {"not up to the first", "[Auto]Run]\nopen=a.exe\n", "Auto", "open", "none"},
      {"text after the last bracket is ignored", "[AutoRun] ; setup\nopen=a.exe\n", "AutoRun", "open", "a.exe"},
      {"an opening bracket inside the name", "[[AutoRun]\nopen=a.exe\n", "[AutoRun", "open", "a.exe"},
      {"an unclosed header is no header", "[AutoRun\nopen=a.exe\n", "AutoRun", "open", "none"},
      {"so it doesn't end the section before it", "[AutoRun]\n[Other\nopen=a.exe\n", "AutoRun", "open", "a.exe"},
      {"nor does a lone bracket", "[AutoRun]\n[\nopen=a.exe\n", "AutoRun", "open", "a.exe"},
      {"a closing bracket alone opens nothing", "AutoRun]\nopen=a.exe\n", "AutoRun", "open", "none"},
      {"an empty name is a section too", "[AutoRun]\n[]\nopen=a.exe\n", "AutoRun", "open", "none"},
  });
}

// The literal holds 37 visible bytes; the length 38 takes in its closing NUL too, so the file ends
// in a NUL.
TEST_F(Profile, BinaryFilesAreReadSafely) {
  Check({
      // NUL bytes end a line, so keys after them still count.
      {"NUL bytes", QByteArray("[AutoRun]\0\0open=after-nul.exe\0garbage", 38), "AutoRun", "open", "after-nul.exe"},
      {"bytes of every value", [] {
         // All 256 byte values, CR, LF and NUL among them, follow a valid key line and must not
         // disturb the lookup.
         QByteArray bytes("[AutoRun]\nopen=a.exe\n");
         for (int b = 0; b < 256; ++b) bytes.append(static_cast<char>(b));
         return bytes;
       }(),
       "AutoRun", "open", "a.exe"},
  });
}

TEST_F(Profile, SectionReadsNoFurtherThanItsBound) {
  const QByteArray text = "[AutoRun]\nopen=a.exe\nicon=b.ico\n";  // "icon" starts at byte 21
  // 900 KiB of blanks sit between the header and the key, inside the 1 MiB bound of one case.
  const QByteArray padded = "[AutoRun]\n" + QByteArray(900 * 1024, ' ') + "open=far.exe\n";
  struct BoundCase {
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
      {padded, 1024 * 1024, "open", "far.exe"},  // a key within the bound after a long run of blanks
      {padded, padded.size() - 5, "open", "far"},
  };
  // With a bound of padded.size() - 5, the last five bytes ".exe\n" are left out and the cut line
  // ends at "far". With 29 on text, bytes 21 through 28 are "icon=b.i", which gives "b.i".
  for (const BoundCase& c : cases) {
    const QString path = Write(c.content);
    EXPECT_EQ(ProfileSection(path, QStringLiteral("autorun"), c.maxBytes).Value(QLatin1String(c.key), QStringLiteral("none")),
              QLatin1String(c.expected))
        << c.maxBytes << " " << c.key;
  }
}

// A missing file and a folder both answer the default, and so does a section read from a folder.
TEST_F(Profile, MissingFileOrFolderGivesTheDefault) {
  EXPECT_EQ(ReadProfileString(dir_.path() + QStringLiteral("/none.ini"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("dflt")),
            QStringLiteral("dflt"));
  EXPECT_EQ(ReadProfileString(dir_.path(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("dflt")), QStringLiteral("dflt"));
  EXPECT_EQ(ProfileSection(dir_.path(), QStringLiteral("a"), kMaxProfileBytes).Value(QStringLiteral("b"), QStringLiteral("dflt")),
            QStringLiteral("dflt"));
}

}  // namespace
}  // namespace pylondex::platform
