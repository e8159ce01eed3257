// The lines pylondex-scan prints: names chosen by an attacker never break a line, never reach a
// terminal as control sequences, and survive JSON whole.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/files/native_path.h"
#include "scan/finding_lines.h"

namespace pylondex::scan {
namespace {

// Parameterized tests for the scan output helpers. EscapedText turns raw name bytes into one
// printable line, JsonString writes an ASCII-only JSON string literal, and TextLine and JsonLine
// format one finding with its deletion outcome. Each escape case gives input bytes and the
// expected escaped bytes. Each JSON case also gives what Qt's JSON reader makes of the literal, so
// the output is checked both as bytes and by reading it back. The line tests check that a finding
// becomes exactly one newline-terminated line and that JSON keeps the exact bytes of a name that
// is not UTF-8 in base64.
struct EscapeCase {
  const char* description;
  QByteArray bytes;
  QByteArray escaped;
};

// Lets gtest name a failing parameter by its description instead of printing raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.description; }

class EscapedTextTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedTextTest, ShowsOnlyWhatPrintsAsItIs) {
  const EscapeCase& c = GetParam();
  const QByteArray escaped = EscapedText(c.bytes);
  EXPECT_EQ(escaped, c.escaped) << escaped.toStdString();
  // Whatever the input, the output holds no C0 control byte and no DEL.
  for (const char byte : escaped) EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F);
}

// A backslash is doubled and line feed, carriage return and tab get letter escapes. Each byte of
// any other control, of invalid or overlong UTF-8, of an encoded surrogate, of a bidi control or
// of a line separator becomes \xNN, while valid printable UTF-8, four-byte sequences included,
// passes unchanged.
INSTANTIATE_TEST_SUITE_P(
    , EscapedTextTest,
    ::testing::Values(
        EscapeCase{"plain ASCII", "/media/u/STICK/run me.exe", "/media/u/STICK/run me.exe"},
        EscapeCase{"a backslash doubled", "a\\b", "a\\\\b"},
        EscapeCase{"a line feed, a carriage return, a tab", "line\nbreak\rx\ty", "line\\nbreak\\rx\\ty"},
        EscapeCase{"an escape sequence", "\x1b[31mred", "\\x1b[31mred"},
        EscapeCase{"DEL and NUL-free controls", QByteArray("a\x7f\x01", 3), "a\\x7f\\x01"},
        EscapeCase{"Arabic and accents as they are", "\xd9\x85\xd9\x84\xd9\x81 \xc3\xa9t\xc3\xa9", "\xd9\x85\xd9\x84\xd9\x81 \xc3\xa9t\xc3\xa9"},
        EscapeCase{"bytes that are not UTF-8", "\xff\xfe\xe9t.exe", "\\xff\\xfe\\xe9t.exe"},
        EscapeCase{"a sequence cut short at the end", "a\xe2\x80", "a\\xe2\\x80"},
        EscapeCase{"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        EscapeCase{"an encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        EscapeCase{"a right-to-left override", "photo\xe2\x80\xaegpj.exe", "photo\\xe2\\x80\\xaegpj.exe"},
        EscapeCase{"a right-to-left isolate", "a\xe2\x81\xa7" "b", "a\\xe2\\x81\\xa7b"},
        EscapeCase{"a C1 control introducing a sequence", "a\xc2\x9b" "31m", "a\\xc2\\x9b31m"},
        EscapeCase{"a line separator", "a\xe2\x80\xa8" "b", "a\\xe2\\x80\\xa8b"},
        EscapeCase{"a character beyond the first plane", "\xf0\x9f\x98\x80.exe", "\xf0\x9f\x98\x80.exe"}));

struct JsonCase {
  const char* description;
  QString text;
  QByteArray json;
  QString read;  // what a JSON reader makes of it
};

void PrintTo(const JsonCase& c, std::ostream* out) { *out << c.description; }

class JsonStringTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonStringTest, IsAsciiAndReadsBack) {
  const JsonCase& c = GetParam();
  const QByteArray json = JsonString(c.text);
  EXPECT_EQ(json, c.json);
  QJsonParseError error{};
  // Wrapped in brackets so that the bare string literal parses as a one-element array.
  const QJsonDocument read = QJsonDocument::fromJson("[" + json + "]", &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
  // Each case must read back as its read field; in the last case that is the U+FFFD the decoded
  // name shows.
  EXPECT_EQ(read.array().at(0).toString(), c.read);
}

INSTANTIATE_TEST_SUITE_P(
    , JsonStringTest,
    ::testing::Values(
        JsonCase{"plain", QStringLiteral("/a/b.exe"), "\"/a/b.exe\"", QStringLiteral("/a/b.exe")},
        JsonCase{"quotes and backslashes", QStringLiteral("a\"b\\c"), "\"a\\\"b\\\\c\"", QStringLiteral("a\"b\\c")},
        JsonCase{"line ends and controls", QStringLiteral("a\nb\rc\td\x1b" "e\x7f"), "\"a\\nb\\rc\\td\\u001be\\u007f\"",
                 QStringLiteral("a\nb\rc\td\x1b" "e\x7f")},
        JsonCase{"beyond ASCII", QStringLiteral("\u0645\u202e"), "\"\\u0645\\u202e\"", QStringLiteral("\u0645\u202e")},
        JsonCase{"a surrogate pair", QString::fromUtf8("\xf0\x9f\x98\x80"), "\"\\ud83d\\ude00\"",
                 QString::fromUtf8("\xf0\x9f\x98\x80")},
        JsonCase{"a byte that is not UTF-8", platform::DecodeFileName(QByteArray("a\xff" "b")), "\"a\\ufffdb\"",
                 QStringLiteral("a\ufffdb")}));

// The signature follows the kind, the deletion outcome comes last in parentheses, and a line feed
// inside a path or signature is escaped so each finding stays on one line.
TEST(FindingLines, TextLineTellsKindSignatureAndDeletion) {
  const struct {
    Finding finding;
    Deletion deletion;
    QByteArray line;
  } cases[] = {
      {{QStringLiteral("/s/a.vbs"), FindingKind::Threat, {}}, Deletion::NotAsked, "/s/a.vbs: threat\n"},
      {{QStringLiteral("/s/b.desktop"), FindingKind::Risky, {}}, Deletion::NotAsked, "/s/b.desktop: risky\n"},
      {{QStringLiteral("/s/c.doc"), FindingKind::Malware, QStringLiteral("Win.Test-1")}, Deletion::NotAsked,
       "/s/c.doc: malware Win.Test-1\n"},
      {{QStringLiteral("/s/a.vbs"), FindingKind::Threat, {}}, Deletion::Deleted, "/s/a.vbs: threat (deleted)\n"},
      {{QStringLiteral("/s/c.doc"), FindingKind::Malware, QStringLiteral("X\nY")}, Deletion::Failed,
       "/s/c.doc: malware X\\nY (quarantine failed)\n"},
      {{platform::DecodeFileName(QByteArray("/s/l\ni\xff.exe")), FindingKind::Threat, {}}, Deletion::NotAsked,
       "/s/l\\ni\\xff.exe: threat\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextLine(c.finding, c.deletion), c.line);
}

TEST(FindingLines, JsonLineIsOneObjectWithTheExactBytesWhenTheyAreNotUtf8) {
  // Two bytes that are not UTF-8, then a line feed and an escape byte.
  const QByteArray native("/s/\xff\xfe\n\x1b.exe");
  const QByteArray line =
      JsonLine({platform::DecodeFileName(native), FindingKind::Malware, QStringLiteral("Sig")}, Deletion::Failed);
  ASSERT_TRUE(line.endsWith('\n'));
  // Exactly one line feed, at the end, so the embedded line feed must come out escaped.
  EXPECT_EQ(line.count('\n'), 1);
  const QJsonObject object = QJsonDocument::fromJson(line).object();
  EXPECT_EQ(object.value(QStringLiteral("kind")).toString(), QStringLiteral("malware"));
  EXPECT_EQ(object.value(QStringLiteral("signature")).toString(), QStringLiteral("Sig"));
  EXPECT_EQ(object.value(QStringLiteral("action")).toString(), QStringLiteral("quarantine failed"));
  // The readable path shows each stray byte as U+FFFD, written in UTF-8 as EF BF BD, and keeps the
  // line feed and escape as characters.
  EXPECT_EQ(object.value(QStringLiteral("path")).toString(), QString::fromUtf8("/s/\xef\xbf\xbd\xef\xbf\xbd\n\x1b.exe"));
  // path_bytes holds the exact original bytes in base64.
  EXPECT_EQ(QByteArray::fromBase64(object.value(QStringLiteral("path_bytes")).toString().toLatin1()), native);

  const QJsonObject plain =
      QJsonDocument::fromJson(JsonLine({QStringLiteral("/s/\u0645.vbs"), FindingKind::Threat, {}}, Deletion::NotAsked)).object();
  // For a valid UTF-8 name with no signature and no deletion asked, only kind and path appear;
  // QJsonObject::keys returns keys sorted.
  EXPECT_EQ(plain.keys(), (QStringList{QStringLiteral("kind"), QStringLiteral("path")}));
  EXPECT_EQ(plain.value(QStringLiteral("path")).toString(), QStringLiteral("/s/\u0645.vbs"));
}

}  // namespace
}  // namespace pylondex::scan
