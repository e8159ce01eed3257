// The journal's record format, and the writer that sends it to the journal's socket or, without
// one, to standard error.
#include <gtest/gtest.h>

#include "platform/journal.h"
#include "tests/support/journal_stand_in.h"

namespace pylondex::platform {
namespace {

using testing::DecodeJournalDatagram;
using testing::JournalRecord;

struct EncodeCase {
  const char* what;
  JournalFields fields;
  JournalRecord expected;
};

class JournalEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(JournalEncodeTest, TheJournalReadsBackTheFieldsSent) {
  const EncodeCase& c = GetParam();
  // Encodes the fields into one datagram and decodes it again. No value from the decoder means the
  // bytes did not form a well-formed record.
  const std::optional<JournalRecord> decoded = DecodeJournalDatagram(EncodeJournalFields(c.fields));
  ASSERT_TRUE(decoded.has_value()) << c.what;
  EXPECT_EQ(*decoded, c.expected) << c.what;
}

// A path value whose newlines surround something shaped like another field, used to check that a
// value can't split into extra fields.
const QString kInjecting = QStringLiteral("/media/s/a\nPYLONDEX_ACTION=none\nb.exe");

// Names with a leading underscore, lower-case letters, an equals sign, a leading digit or no
// characters are all dropped, leaving only MESSAGE. Cases are named by index because their
// descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Records, JournalEncodeTest,
    ::testing::Values(
        EncodeCase{"plain fields", {{"MESSAGE", QStringLiteral("Stick cleaned")}, {"PRIORITY", QStringLiteral("5")}},
                   {{"MESSAGE", QStringLiteral("Stick cleaned")}, {"PRIORITY", QStringLiteral("5")}}},
        // A stick's file name with line breaks stays one value: it can't add a field of its own.
        EncodeCase{"a value with line breaks", {{"PYLONDEX_PATH", kInjecting}, {"PYLONDEX_ACTION", QStringLiteral("quarantined")}},
                   {{"PYLONDEX_PATH", kInjecting}, {"PYLONDEX_ACTION", QStringLiteral("quarantined")}}},
        EncodeCase{"a value with an equals sign and non-Latin letters",
                   {{"PYLONDEX_PATH", QStringLiteral("/media/فلاشة/a=b.exe")}},
                   {{"PYLONDEX_PATH", QStringLiteral("/media/فلاشة/a=b.exe")}}},
        EncodeCase{"an empty value", {{"PYLONDEX_DEVICE", QString()}}, {{"PYLONDEX_DEVICE", QString()}}},
        // Names the journal refuses would make it drop the whole record: they are left out.
        EncodeCase{"names the journal refuses",
                   {{"MESSAGE", QStringLiteral("m")}, {"_PID", QStringLiteral("1")}, {"lower", QStringLiteral("x")},
                    {"A=B", QStringLiteral("y")}, {"", QStringLiteral("z")}, {"9LIVES", QStringLiteral("w")}},
                   {{"MESSAGE", QStringLiteral("m")}}}),
    [](const auto& testCase) { return "Case" + std::to_string(testCase.index); });

TEST(JournalLineTest, OneRecordIsOneLineWithEveryFieldQuoted) {
  const QByteArray line = JournalLine({{"PRIORITY", QStringLiteral("4")},
                                       {"MESSAGE", QStringLiteral("Threat quarantined")},
                                       {"PYLONDEX_PATH", QStringLiteral("/m/a\"b\\c\nd\x7f")}});
  // The message comes first and unlabelled, then each other field as NAME="value". Quotes and
  // backslashes get a backslash, and control bytes such as newline and 0x7F become \x plus two hex
  // digits.
  EXPECT_EQ(line, QByteArray(R"(Threat quarantined PRIORITY="4" PYLONDEX_PATH="/m/a\"b\\c\x0ad\x7f")"));
}

TEST(JournalWriterTest, SendsOneDatagramPerRecordToTheSocket) {
  testing::JournalStandIn journal;
  ASSERT_TRUE(journal.IsBound());
  JournalWriter writer(journal.Path());
  ASSERT_TRUE(writer.Send({{"MESSAGE", QStringLiteral("first")}}));
  ASSERT_TRUE(writer.Send({{"MESSAGE", QStringLiteral("second")}, {"PYLONDEX_PATH", kInjecting}}));
  for (const JournalRecord& expected :
       {JournalRecord{{"MESSAGE", QStringLiteral("first")}},
        JournalRecord{{"MESSAGE", QStringLiteral("second")}, {"PYLONDEX_PATH", kInjecting}}}) {
    // Each Send must arrive as its own datagram, in the order sent.
    const std::optional<QByteArray> datagram = journal.NextDatagram(5000);
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(DecodeJournalDatagram(*datagram), expected);
  }
}

TEST(JournalWriterTest, WithoutAJournalTheRecordGoesToStandardError) {
  const QTemporaryDir dir;
  // None of these reaches a journal: a missing socket file, an empty path, and a 200-byte path
  // longer than a Unix socket address can hold.
  for (const QString& socket : {dir.path() + QStringLiteral("/none.socket"), QString(), QString(200, QLatin1Char('x'))}) {
    JournalWriter writer(socket);
    ::testing::internal::CaptureStderr();
    const bool sent = writer.Send({{"MESSAGE", QStringLiteral("Stick examined")}, {"PYLONDEX_PATH", kInjecting}});
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // Send reports false even though the line was printed: false means the journal itself didn't
    // get the record.
    EXPECT_FALSE(sent) << socket.toStdString();
    // The same one-line form goes to standard error with a trailing newline. The escaped newlines
    // keep the fake PYLONDEX_ACTION inside the quoted path.
    EXPECT_EQ(printed, "Stick examined PYLONDEX_PATH=\"/media/s/a\\x0aPYLONDEX_ACTION=none\\x0ab.exe\"\n");
  }
}

TEST(JournalStandInTest, BrokenDatagramsAreNotRecords) {
  // In the binary form, a name line is followed by an eight-byte little-endian length, the value
  // and a newline. These fail: a field with no line end, a length of 5 with only 3 bytes left, and
  // a length of 2 followed by 'X' instead of a newline.
  for (const QByteArray& broken : {QByteArray("MESSAGE=no line end"), QByteArray("NAME\n\x05\0\0\0\0\0\0\0ab\n", 16),
                                   QByteArray("NAME\n\x02\0\0\0\0\0\0\0abX", 16)}) {
    EXPECT_FALSE(DecodeJournalDatagram(broken).has_value()) << broken.toHex().constData();
  }
}

}  // namespace
}  // namespace pylondex::platform
