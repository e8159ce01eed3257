/*
 * Computes MD5 in the streaming form Start, Update, Finish, with HashText as the one-call form for
 * NUL-ended text. Update digests whole 64-byte blocks straight from the caller's memory and keeps
 * only a partial block in the heap buffer block_, while length_ counts every byte for the final
 * padding. Finish pads the data, adds the bit length, digests the last one or two blocks and
 * writes the state words as hex into result_. A non-empty result_ also marks the digest as
 * finished, so later Update and Finish calls do nothing until Start. Errors latch: ok_ turns false
 * and only the first message is kept.
 */
#include "protect/md5.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <new>

namespace pylondex {

namespace {

constexpr std::size_t kBlock = 64;
// Bytes 56 to 63 of the final block hold the message length in bits, little-endian, so data and
// padding may fill at most 56 bytes of it.
constexpr std::size_t kLengthAt = 56;  // where the bit length goes in the last block

// s is always one of the shifts used by the steps below, never 0 or 32, so neither shift in the
// expression is undefined.
inline std::uint32_t RotateLeft(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// The four auxiliary functions of RFC 1321, F and G in forms that need one operation less.
inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); }
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (z & (x ^ y)); }
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// One step adds the round function, message word x[k] and constant t to a, rotates the sum by s
// and adds b. The callers rotate which variable plays a, so each of the four is updated in turn.
#define MD5_STEP(f, a, b, c, d, k, s, t) a = b + RotateLeft(a + f(b, c, d) + x[k] + (t), s)

// The block's 16 words are read little-endian whatever the host's byte order. Each of the four
// rounds of 16 steps takes the message words in its own order, and the results are added to the
// chaining state rather than replacing it.
void Transform(std::array<std::uint32_t, 4>& state, const unsigned char* block) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = qFromLittleEndian<std::uint32_t>(block + 4 * i);
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  MD5_STEP(F, a, b, c, d, 0, 7, 0xd76aa478);
  MD5_STEP(F, d, a, b, c, 1, 12, 0xe8c7b756);
  MD5_STEP(F, c, d, a, b, 2, 17, 0x242070db);
  MD5_STEP(F, b, c, d, a, 3, 22, 0xc1bdceee);
  MD5_STEP(F, a, b, c, d, 4, 7, 0xf57c0faf);
  MD5_STEP(F, d, a, b, c, 5, 12, 0x4787c62a);
  MD5_STEP(F, c, d, a, b, 6, 17, 0xa8304613);
  MD5_STEP(F, b, c, d, a, 7, 22, 0xfd469501);
  MD5_STEP(F, a, b, c, d, 8, 7, 0x698098d8);
  MD5_STEP(F, d, a, b, c, 9, 12, 0x8b44f7af);
  MD5_STEP(F, c, d, a, b, 10, 17, 0xffff5bb1);
  MD5_STEP(F, b, c, d, a, 11, 22, 0x895cd7be);
  MD5_STEP(F, a, b, c, d, 12, 7, 0x6b901122);
  MD5_STEP(F, d, a, b, c, 13, 12, 0xfd987193);
  MD5_STEP(F, c, d, a, b, 14, 17, 0xa679438e);
  MD5_STEP(F, b, c, d, a, 15, 22, 0x49b40821);

  MD5_STEP(G, a, b, c, d, 1, 5, 0xf61e2562);
  MD5_STEP(G, d, a, b, c, 6, 9, 0xc040b340);
  MD5_STEP(G, c, d, a, b, 11, 14, 0x265e5a51);
  MD5_STEP(G, b, c, d, a, 0, 20, 0xe9b6c7aa);
  MD5_STEP(G, a, b, c, d, 5, 5, 0xd62f105d);
  MD5_STEP(G, d, a, b, c, 10, 9, 0x02441453);
  MD5_STEP(G, c, d, a, b, 15, 14, 0xd8a1e681);
  MD5_STEP(G, b, c, d, a, 4, 20, 0xe7d3fbc8);
  MD5_STEP(G, a, b, c, d, 9, 5, 0x21e1cde6);
  MD5_STEP(G, d, a, b, c, 14, 9, 0xc33707d6);
  MD5_STEP(G, c, d, a, b, 3, 14, 0xf4d50d87);
  MD5_STEP(G, b, c, d, a, 8, 20, 0x455a14ed);
  MD5_STEP(G, a, b, c, d, 13, 5, 0xa9e3e905);
  MD5_STEP(G, d, a, b, c, 2, 9, 0xfcefa3f8);
  MD5_STEP(G, c, d, a, b, 7, 14, 0x676f02d9);
  MD5_STEP(G, b, c, d, a, 12, 20, 0x8d2a4c8a);

  MD5_STEP(H, a, b, c, d, 5, 4, 0xfffa3942);
  MD5_STEP(H, d, a, b, c, 8, 11, 0x8771f681);
  MD5_STEP(H, c, d, a, b, 11, 16, 0x6d9d6122);
  MD5_STEP(H, b, c, d, a, 14, 23, 0xfde5380c);
  MD5_STEP(H, a, b, c, d, 1, 4, 0xa4beea44);
  MD5_STEP(H, d, a, b, c, 4, 11, 0x4bdecfa9);
  MD5_STEP(H, c, d, a, b, 7, 16, 0xf6bb4b60);
  MD5_STEP(H, b, c, d, a, 10, 23, 0xbebfbc70);
  MD5_STEP(H, a, b, c, d, 13, 4, 0x289b7ec6);
  MD5_STEP(H, d, a, b, c, 0, 11, 0xeaa127fa);
  MD5_STEP(H, c, d, a, b, 3, 16, 0xd4ef3085);
  MD5_STEP(H, b, c, d, a, 6, 23, 0x04881d05);
  MD5_STEP(H, a, b, c, d, 9, 4, 0xd9d4d039);
  MD5_STEP(H, d, a, b, c, 12, 11, 0xe6db99e5);
  MD5_STEP(H, c, d, a, b, 15, 16, 0x1fa27cf8);
  MD5_STEP(H, b, c, d, a, 2, 23, 0xc4ac5665);

  MD5_STEP(I, a, b, c, d, 0, 6, 0xf4292244);
  MD5_STEP(I, d, a, b, c, 7, 10, 0x432aff97);
  MD5_STEP(I, c, d, a, b, 14, 15, 0xab9423a7);
  MD5_STEP(I, b, c, d, a, 5, 21, 0xfc93a039);
  MD5_STEP(I, a, b, c, d, 12, 6, 0x655b59c3);
  MD5_STEP(I, d, a, b, c, 3, 10, 0x8f0ccc92);
  MD5_STEP(I, c, d, a, b, 10, 15, 0xffeff47d);
  MD5_STEP(I, b, c, d, a, 1, 21, 0x85845dd1);
  MD5_STEP(I, a, b, c, d, 8, 6, 0x6fa87e4f);
  MD5_STEP(I, d, a, b, c, 15, 10, 0xfe2ce6e0);
  MD5_STEP(I, c, d, a, b, 6, 15, 0xa3014314);
  MD5_STEP(I, b, c, d, a, 13, 21, 0x4e0811a1);
  MD5_STEP(I, a, b, c, d, 4, 6, 0xf7537e82);
  MD5_STEP(I, d, a, b, c, 11, 10, 0xbd3af235);
  MD5_STEP(I, c, d, a, b, 2, 15, 0x2ad7d2bb);
  MD5_STEP(I, b, c, d, a, 9, 21, 0xeb86d391);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef MD5_STEP

}  // namespace

void Md5Digest::SetError(const QString& message) {
  ok_ = false;
  // Only the first message is kept, so a later general message does not hide the first cause.
  if (error_.isEmpty()) error_ = message;
}

bool Md5Digest::Start() {
  ok_ = true;
  result_.clear();
  // The block buffer is kept across restarts. The nothrow new turns a failed allocation into a
  // false answer instead of an exception.
  if (!block_) block_.reset(new (std::nothrow) unsigned char[kBlock]);
  if (!block_) {
    SetError(QStringLiteral("The Memory is not enough !"));
    return false;
  }
  state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  blockFill_ = 0;
  length_ = 0;
  return true;
}

void Md5Digest::ProcessBlocks(const unsigned char* data, std::size_t blocks) {
  for (std::size_t i = 0; i < blocks; ++i) Transform(state_, data + i * kBlock);
}

void Md5Digest::Update(const void* data, std::size_t size) {
  // A finished digest (result_ set) or a failed one ignores further data until Start. Pieces of
  // zero length change nothing.
  if (!ok_ || !result_.isEmpty() || size == 0) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  length_ += size;
  if (blockFill_ > 0) {
    // Example: with 10 bytes waiting and 100 arriving, 54 complete the block, which is digested.
    // The remaining 46 make no whole block, so they are copied and blockFill_ becomes 46.
    const std::size_t take = std::min(kBlock - blockFill_, size);
    std::memcpy(block_.get() + blockFill_, bytes, take);
    blockFill_ += take;
    bytes += take;
    size -= take;
    if (blockFill_ < kBlock) return;
    ProcessBlocks(block_.get(), 1);
    blockFill_ = 0;
  }
  // Whole blocks are digested where they lie; only a tail is copied.
  const std::size_t blocks = size / kBlock;
  ProcessBlocks(bytes, blocks);
  blockFill_ = size % kBlock;
  std::memcpy(block_.get(), bytes + blocks * kBlock, blockFill_);
}

void Md5Digest::Finish() {
  if (!ok_ || !result_.isEmpty()) return;
  const std::uint64_t bits = length_ * 8;
  unsigned char* block = block_.get();
  // The 0x80 marker always fits, because blockFill_ is below 64 here: Update digests a block as
  // soon as it fills.
  block[blockFill_++] = 0x80;
  // Example: 60 bytes waiting plus the marker make 61, which is past 56. The rest of this block is
  // zeroed and digested, and the length goes into a fresh block of zeros.
  if (blockFill_ > kLengthAt) {  // no room left for the length: it takes one more block
    std::memset(block + blockFill_, 0, kBlock - blockFill_);
    ProcessBlocks(block, 1);
    blockFill_ = 0;
  }
  std::memset(block + blockFill_, 0, kLengthAt - blockFill_);
  // length_ * 8 keeps only the low 64 bits, which is what the 64-bit length field takes.
  qToLittleEndian<std::uint64_t>(bits, block + kLengthAt);
  ProcessBlocks(block, 1);
  blockFill_ = 0;

  static constexpr char kDigits[] = "0123456789abcdef";
  result_.reserve(32);
  // Each state word is written low byte first, and within each byte the high digit comes before
  // the low one.
  for (const std::uint32_t word : state_) {
    for (int byte = 0; byte < 4; ++byte) {
      const unsigned value = (word >> (8 * byte)) & 0xff;
      result_.append(QLatin1Char(kDigits[value >> 4]));
      result_.append(QLatin1Char(kDigits[value & 0xf]));
    }
  }
}

bool Md5Digest::HashText(const char* text) {
  if (!Start()) return false;
  // A null text is digested as empty data.
  if (text) Update(text, std::strlen(text));
  Finish();
  return true;
}

// A failed digest adds this message only when no other is stored, so ErrorText keeps the first
// cause, such as the memory message from Start.
QString Md5Digest::HexDigest() {
  if (!ok_) {
    SetError(QStringLiteral("Have something wrong with MD5!"));
    return {};
  }
  return result_;
}

}  // namespace pylondex
