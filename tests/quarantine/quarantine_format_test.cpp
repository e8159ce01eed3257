// The bytes of the format and the names of quarantine files, without touching a disk.
#include <gtest/gtest.h>

#include "platform/files/native_path.h"
#include "quarantine/quarantine_format.h"
#include "quarantine/quarantine_name.h"
#include "tests/support/quarantine_fixture.h"

namespace pylondex {
namespace {

using testing::AllByteValues;
using testing::Utf16Le;

TEST(QuarantineFormat, HeaderIsMagicOriginAndLineEnd) {
  // The magic spelled out byte by byte, then "/E/a" and CR LF.
  const QByteArray literal = QByteArray::fromHex(
      "6400 6300 6e00 7700 6a00 6d00 7200 6300 6600 6800 7200 6900 6b00 6e00 7100 6900"
      "2f00 4500 2f00 6100"
      "0d00 0a00");
  // The header is the 32 magic bytes, then the origin in UTF-16LE, then CR LF as two 16-bit units.
  EXPECT_EQ(QuarantineHeader(QStringLiteral("/E/a")), literal);
}

TEST(QuarantineFormat, HeaderKeepsEveryUnitOfTheOrigin) {
  // Arabic, a character beyond the BMP (a surrogate pair) and an escaped byte that isn't UTF-8.
  const QString origin = QStringLiteral("/media/ملف/\U0001F600/") + platform::DecodeFileName(QByteArray("\xff"));
  const QByteArray header = QuarantineHeader(origin);
  // mid(32, size - 36) skips the 32 magic bytes and the 4 bytes of CR LF, leaving only the
  // origin's units, surrogate pair and escaped byte included.
  EXPECT_EQ(header.mid(32, header.size() - 36), Utf16Le(origin));
}

TEST(QuarantineFormat, LineBreaksInTheOriginCannotEndTheHeaderEarly) {
  const QByteArray header = QuarantineHeader(QStringLiteral("/E/a\r\nb"));
  // CR and LF are each stored as U+FFFD, so the only CR LF in the header is the one that ends it.
  EXPECT_EQ(header.mid(32), Utf16Le(QStringLiteral("/E/a\uFFFD\uFFFDb")) + QByteArray("\r\0\n\0", 4));
}

TEST(QuarantineFormat, MagicIsRecognisedOnlyWhole) {
  // The header of an empty origin begins with the whole magic, and left(32) keeps only the magic.
  const QByteArray magic = QuarantineHeader(QString()).left(32);
  EXPECT_TRUE(StartsWithQuarantineMagic(magic.constData(), magic.size()));
  // 31 bytes, one short of the whole magic, is not recognised.
  EXPECT_FALSE(StartsWithQuarantineMagic(magic.constData(), 31));
  QByteArray changed = magic;
  changed[31] = 1;  // the high byte of the last character
  EXPECT_FALSE(StartsWithQuarantineMagic(changed.constData(), changed.size()));
}

TEST(QuarantineFormat, BodyWordIsBytePlusTwelveAndDecodesBack) {
  const QByteArray bytes = AllByteValues();
  QByteArray words(2 * bytes.size(), '\0');
  EncodeQuarantineBody(bytes.constData(), bytes.size(), words.data());
  for (int value = 0; value < 256; ++value) {
    // Words are little-endian, low byte first. For example, byte 0 gives word 12 and byte 255
    // gives 267 (0x010b).
    const int word = static_cast<unsigned char>(words[2 * value]) | (static_cast<unsigned char>(words[2 * value + 1]) << 8);
    EXPECT_EQ(word, value + 12) << "byte " << value;
  }
  QByteArray back(bytes.size(), '\0');
  DecodeQuarantineBody(words.constData(), bytes.size(), back.data());
  EXPECT_EQ(back, bytes);
}

TEST(QuarantineFormat, DecodingIgnoresTheHighByte) {
  // Read little-endian, these are the words 0xab0c, 0xff4d, 0x010b and 0x000b.
  const QByteArray words = QByteArray::fromHex("0cab 4dff 0b01 0b00");
  QByteArray content(4, '\0');
  DecodeQuarantineBody(words.constData(), 4, content.data());
  // Only the low byte counts, less 12 modulo 256: 0x0c gives 0x00, 0x4d gives 0x41, and 0x0b gives
  // 0xff in both of the last two, though their high bytes differ.
  EXPECT_EQ(content, QByteArray::fromHex("0041ffff"));
}

TEST(QuarantineName, NumberGoesBeforeTheExtension) {
  // Number 1 gets no suffix. From 2 on, " (n)" goes before ".qua" and after any extensions the
  // name already has.
  EXPECT_EQ(QuarantineFileName(QStringLiteral("run.exe"), 1), QStringLiteral("run.exe.qua"));
  EXPECT_EQ(QuarantineFileName(QStringLiteral("run.exe"), 2), QStringLiteral("run.exe (2).qua"));
  EXPECT_EQ(QuarantineFileName(QStringLiteral("autorun.inf.ren"), 12), QStringLiteral("autorun.inf.ren (12).qua"));
}

TEST(QuarantineName, LongNamesAreShortenedToFitAFileName) {
  struct Case {
    const char* what;
    QString name;
    int number;
  };
  // 130 characters make 260 bytes. With ".qua" only 251 bytes are free, so 125 whole characters
  // (250 bytes) are kept, for 254 in all.
  const QString arabic = QString(130, QChar(0x0645));  // 2 bytes each in UTF-8
  // 64 emoji make 256 bytes. With " (2).qua" only 247 bytes are free, so 61 whole characters (244
  // bytes) are kept, for 252 in all.
  const QString emoji = QStringLiteral("\U0001F600").repeated(64);  // 4 bytes, 2 UTF-16 units each
  const Case cases[] = {
      {"exactly fitting", QString(251, QLatin1Char('x')), 1},
      {"one byte too long", QString(252, QLatin1Char('x')), 1},
      {"with a number", QString(255, QLatin1Char('x')), 37},
      {"two-byte characters", arabic, 1},
      {"surrogate pairs", emoji, 2},
  };
  for (const Case& c : cases) {
    const QString quaName = QuarantineFileName(c.name, c.number);
    const QByteArray bytes = platform::NativePath(quaName);
    EXPECT_LE(bytes.size(), 255) << c.what;
    // Cutting at a character boundary loses at most 3 bytes more than needed, hence the floor of
    // 252.
    EXPECT_GE(bytes.size(), 252) << c.what;  // shortened no more than needed
    EXPECT_TRUE(quaName.endsWith(c.number > 1 ? QStringLiteral(" (%1).qua").arg(c.number) : QStringLiteral(".qua")))
        << c.what;
    // The kept part is everything before the suffix, and it must be a prefix of the original name.
    const QString kept = quaName.left(quaName.lastIndexOf(c.number > 1 ? QStringLiteral(" (") : QStringLiteral(".qua")));
    EXPECT_TRUE(c.name.startsWith(kept)) << c.what;
    // Valid UTF-8 throughout: no character was cut in half.
    EXPECT_EQ(QString::fromUtf8(bytes), quaName) << c.what;
  }
}

}  // namespace
}  // namespace pylondex
