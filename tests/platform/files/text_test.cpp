/*
 * Checks the single-byte code page conversion of text both ways, that file-name bytes survive
 * turning into a string and back even when they are not valid UTF-8, and how DOS attribute text is
 * parsed into a number.
 */
#include <gtest/gtest.h>

#include "platform/files/dos_attributes.h"
#include "platform/files/native_path.h"
#include "platform/registry/codepage.h"

namespace pylondex::platform {
namespace {

TEST(CodePage, ArabicRoundTripsAndOthersBecomeQuestionMarks) {
  const QString arabic = QStringLiteral("كلمة السر");
  const QByteArray bytes = EncodeAnsi(arabic);
  EXPECT_EQ(bytes, QByteArray("\xDF\xE1\xE3\xC9 \xC7\xE1\xD3\xD1"));
  EXPECT_EQ(DecodeAnsi(bytes), arabic);
  EXPECT_EQ(EncodeAnsi(QStringLiteral("abc")), QByteArray("abc"));
  EXPECT_EQ(EncodeAnsi(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));        // CJK
  EXPECT_EQ(EncodeAnsi(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y"));  // beyond the BMP: one "?"
  EXPECT_EQ(EncodeAnsi(QStringLiteral("\u20AC")), QByteArray("\x80"));          // the euro sign has a place
}

TEST(NativePath, BytesThatAreNotUtf8SurviveTheRoundTrip) {
  const QByteArray cases[] = {
      "plain.exe", "\xD8\xA8.exe", "bad\xFF\xFE.exe", "\xC0\xAF", "\xED\xA0\x80", "trail\xE2\x82", "\xF0\x9F\x98\x80",
  };
  // Each byte string is decoded to a QString and turned back into native bytes, which must be
  // identical. On failure the bytes are printed in hex.
  for (const QByteArray& bytes : cases) EXPECT_EQ(NativePath(DecodeFileName(bytes)), bytes) << bytes.toHex().constData();
  EXPECT_EQ(DecodeFileName(QByteArray("\xD8\xA8")), QStringLiteral("ب"));
}

TEST(DosAttributes, ParsesSambaText) {
  EXPECT_EQ(ParseDosAttribText("0x22"), 0x22u);
  // The value holds 12 bytes with a NUL after "0x2", and parsing stops there, ignoring what
  // follows.
  EXPECT_EQ(ParseDosAttribText(QByteArray("0x2\0\x03\x00binary", 12)), 0x2u);
  EXPECT_EQ(ParseDosAttribText("0X6"), 0x6u);
  // A "0x" prefix in either case is required. Text without it, non-hex digits or empty text give
  // no value at all.
  EXPECT_FALSE(ParseDosAttribText("22").has_value());
  EXPECT_FALSE(ParseDosAttribText("0xZZ").has_value());
  EXPECT_FALSE(ParseDosAttribText("").has_value());
}

}  // namespace
}  // namespace pylondex::platform
