/*
 * Checks the MD5 wrapper against known digests in two ways: HashText digests a text in one call,
 * while Start, Update and Finish digest a buffer handed over in pieces, and HexDigest then gives
 * the lowercase hex result. The text cases run lengths across the 64-byte block and the 55/56-byte
 * point where the length field moves to another block. The stream test feeds the same 1000 bytes
 * in pieces of several sizes, and the error test asks for a digest before anything was started.
 */
#include "protect/md5.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace pylondex {
namespace {

struct DigestCase {
  QByteArray input;
  const char* digest;  // from md5sum over the same bytes
};

// A failing case shows its length and at most 24 bytes of input, rather than the whole 128-byte
// pattern.
void PrintTo(const DigestCase& digest, std::ostream* out) {
  *out << digest.input.size() << " bytes \"" << digest.input.left(24).toStdString() << "\"";
}

// The first `size` bytes of a 55-byte sentence repeated, so that every byte position differs.
QByteArray Pattern(qsizetype size) {
  // The sentence is 55 bytes, so four copies give 220, enough for the longest size asked, 128.
  return QByteArray("The quick brown fox jumps over the lazy dog 0123456789!").repeated(4).left(size);
}

// Byte i is (i*7+3) & 0xff, e.g. 3, 10, 17 for i = 0, 1, 2; byte 219 is 0, since 219*7+3 = 1536 =
// 6*256.
QByteArray Counting(qsizetype size) {
  // Qt::Uninitialized skips filling, as the loop writes every byte.
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xff);
  return bytes;
}

class Md5TextTest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Md5TextTest, MatchesTheStandardDigest) {
  Md5Digest md5;
  // HashText gets only a char pointer, so the end of the input is the NUL that QByteArray keeps
  // after its data; none of these inputs hold a NUL inside.
  ASSERT_TRUE(md5.HashText(GetParam().input.constData()));
  EXPECT_EQ(md5.HexDigest(), QLatin1String(GetParam().digest));
  // A successful digest leaves the error text empty.
  EXPECT_EQ(md5.ErrorText(), QString());
}

// RFC 1321 appendix A.5, then the padding and block boundaries.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321AndBoundaries, Md5TextTest,
    ::testing::Values(
        DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e"},
        DigestCase{"a", "0cc175b9c0f1b6a831c399e269772661"},
        DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
        DigestCase{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        DigestCase{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        DigestCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        DigestCase{QByteArray("1234567890").repeated(8), "57edf4a22be3c955ac49da2e2107b67a"},
        DigestCase{Pattern(55), "6e07761e74d32218d0e496a61602e4eb"},   // the length still fits
        DigestCase{Pattern(56), "4551d78cf1bd5edcd7f1133b7c7aab19"},   // the length takes a second block
        DigestCase{Pattern(57), "de3b222dd55745174e33cdb24492f452"},
        DigestCase{Pattern(63), "1f7ed281e77bfe74d385dae21b7eda19"},
        DigestCase{Pattern(64), "e5547cc46a65af05b769505764a7e772"},   // one whole block
        DigestCase{Pattern(65), "1b32bf7bbe7056f2c18ea25a459b3108"},
        DigestCase{Pattern(119), "5bcd9ca56278163ea836ca4d4b16d0b7"},
        DigestCase{Pattern(120), "5d776c9ad7fdd10226e97c0b18b75472"},
        DigestCase{Pattern(128), "c1cb72ea88e24ec0d6a96d5c162c26fd"}));

TEST(Md5StreamTest, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  const QByteArray data = Counting(1000);  // holds NUL bytes, which only the stream can digest
  // 1 and 7 never fill a block in one call; 63, 64 and 65 end just before, on and after a block
  // boundary; 1000 is the whole buffer at once.
  for (const qsizetype piece : {qsizetype{1}, qsizetype{7}, qsizetype{63}, qsizetype{64}, qsizetype{65}, qsizetype{1000}}) {
    Md5Digest md5;
    ASSERT_TRUE(md5.Start());
    for (qsizetype at = 0; at < data.size(); at += piece)
      md5.Update(data.constData() + at, static_cast<std::size_t>(std::min(piece, data.size() - at)));
    md5.Finish();
    EXPECT_EQ(md5.HexDigest(), QStringLiteral("10046f077f2082ac19676b8079f1cb1a")) << "pieces of " << piece;
  }
}

TEST(Md5StreamTest, AnObjectDigestsAgainFromAFreshStart) {
  Md5Digest md5;
  // Each HashText starts over, so the digest of "abc" leaves no trace in the later digest of "a".
  ASSERT_TRUE(md5.HashText("abc"));
  ASSERT_TRUE(md5.HashText("a"));
  EXPECT_EQ(md5.HexDigest(), QStringLiteral("0cc175b9c0f1b6a831c399e269772661"));
}

TEST(Md5ErrorTest, ADigestAskedForBeforeAnyStartFailsAndKeepsTheFirstError) {
  Md5Digest md5;
  EXPECT_EQ(md5.HexDigest(), QString());
  EXPECT_EQ(md5.ErrorText(), QStringLiteral("Have something wrong with MD5!"));
  EXPECT_EQ(md5.HexDigest(), QString());
  EXPECT_EQ(md5.ErrorText(), QStringLiteral("Have something wrong with MD5!"));
}

}  // namespace
}  // namespace pylondex
