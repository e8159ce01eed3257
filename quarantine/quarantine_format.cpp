/*
 * Turns content into quarantine bytes and back. The header holds the magic and the origin path as
 * little-endian UTF-16 units, and the body turns each content byte into a two-byte word.
 * QuarantineHeader and StartsWithQuarantineMagic use one magic table, so the check accepts what
 * the header writes.
 */
#include "quarantine/quarantine_format.h"

namespace pylondex {

namespace {

constexpr char16_t kMagic[] = u"dcnwjmrcfhriknqi";
constexpr unsigned kBodyOffset = 12;

// Writes the low byte first, so units come out little-endian whatever the host's byte order.
void AppendUnit(QByteArray& out, char16_t unit) {
  out.append(static_cast<char>(unit & 0xFF));
  out.append(static_cast<char>(unit >> 8));
}

}  // namespace

bool StartsWithQuarantineMagic(const char* data, qint64 size) {
  if (size < kQuarantineMagicBytes) return false;
  for (int i = 0; i < kQuarantineMagicBytes / 2; ++i) {
    const auto low = static_cast<unsigned char>(data[2 * i]);
    const auto high = static_cast<unsigned char>(data[2 * i + 1]);
    if (static_cast<char16_t>(low | (high << 8)) != kMagic[i]) return false;
  }
  return true;
}

QByteArray QuarantineHeader(const QString& origin) {
  QByteArray header;
  header.reserve(kQuarantineMagicBytes + 2 * origin.size() + 4);
  for (int i = 0; i < kQuarantineMagicBytes / 2; ++i) AppendUnit(header, kMagic[i]);
  for (const QChar c : origin) {
    const char16_t unit = c.unicode();
    AppendUnit(header, unit == u'\r' || unit == u'\n' ? u'\uFFFD' : unit);
  }
  AppendUnit(header, u'\r');
  AppendUnit(header, u'\n');
  return header;
}

void EncodeQuarantineBody(const char* content, qint64 size, char* words) {
  const auto* in = reinterpret_cast<const unsigned char*>(content);
  auto* out = reinterpret_cast<unsigned char*>(words);
  for (qint64 i = 0; i < size; ++i) {
    // Adding before narrowing carries into the high byte: 0xF5 + 12 = 0x101 is written as 0x01,
    // 0x01. `words` must hold 2 * size bytes.
    const unsigned word = in[i] + kBodyOffset;
    out[2 * i] = static_cast<unsigned char>(word & 0xFF);
    out[2 * i + 1] = static_cast<unsigned char>(word >> 8);
  }
}

// Unsigned-char subtraction wraps and so undoes the carry: a low byte of 0x01 minus 12 gives 0xF5
// again.
void DecodeQuarantineBody(const char* words, qint64 wordCount, char* content) {
  const auto* in = reinterpret_cast<const unsigned char*>(words);
  auto* out = reinterpret_cast<unsigned char*>(content);
  // Only the low byte counts; the high byte of a word is ignored.
  for (qint64 i = 0; i < wordCount; ++i) out[i] = static_cast<unsigned char>(in[2 * i] - kBodyOffset);
}

}  // namespace pylondex
