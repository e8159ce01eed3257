/*
 * Converts between Linux file-name bytes and QStrings without loss. DecodeFileName takes each
 * well-formed UTF-8 sequence as its character and turns every other byte into one lone surrogate
 * by adding it to kEscapeBase. NativePath reverses that, so a name decoded from a folder gives
 * back the same bytes. Both take a bulk path when no byte needs escaping.
 */
#include "platform/files/native_path.h"

namespace pylondex::platform {

namespace {

// A byte b that can't start a valid sequence is always 0x80 or above, and becomes U+DC00 + b, for
// example 0xFF becomes U+DCFF; so escapes stay within U+DC80..U+DCFF.
constexpr char16_t kEscapeBase = 0xDC00;

}  // namespace

int ValidSequenceLength(const unsigned char* p, qsizetype left, char32_t& codePoint) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) {
    codePoint = b0;
    return 1;
  }
  int length = 0;
  char32_t minimum = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    codePoint = b0 & 0x1F;
    minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    codePoint = b0 & 0x0F;
    minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    codePoint = b0 & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (p[i] & 0x3F);
  }
  // Rejects overlong forms and surrogates: C0 80 decodes to 0, below the minimum 0x80, and ED A0
  // 80 decodes to 0xD800; an encoded surrogate could not be told apart from an escape.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

QString DecodeFileName(const char* bytes, qsizetype size) {
  qsizetype ascii = 0;
  while (ascii < size && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
  if (ascii == size) return QString::fromLatin1(bytes, size);  // the common case, done in bulk
  QString out;
  out.reserve(size);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  for (qsizetype i = 0; i < size;) {
    char32_t codePoint = 0;
    const int length = ValidSequenceLength(p + i, size - i, codePoint);
    if (length == 0) {
      // Only the first byte is escaped, and decoding resumes at the next byte, which may still
      // start a valid sequence.
      out.append(QChar(static_cast<char16_t>(kEscapeBase + p[i])));
      ++i;
      continue;
    }
    // Beyond U+FFFF a surrogate pair is needed: U+1F600 gives v = 0xF600, then 0xD800 + 0x3D =
    // 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (codePoint >= 0x10000) {
      const char32_t v = codePoint - 0x10000;
      out.append(QChar(static_cast<char16_t>(0xD800 + (v >> 10))));
      out.append(QChar(static_cast<char16_t>(0xDC00 + (v & 0x3FF))));
    } else {
      out.append(QChar(static_cast<char16_t>(codePoint)));
    }
    i += length;
  }
  return out;
}

QByteArray NativePath(const QString& path) {
  bool escaped = false;
  for (const QChar c : path) {
    // Only characters in the escape range need the per-character loop; without any, toUtf8 gives
    // the bytes in one pass.
    if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) {
      escaped = true;
      break;
    }
  }
  if (!escaped) return path.toUtf8();  // the common case, done in bulk
  QByteArray out;
  out.reserve(path.size());
  const qsizetype n = path.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = path[i].unicode();
    if (c < 0x80) {
      out.append(static_cast<char>(c));
    } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(path[i + 1].unicode())) {
      out.append(QString(path.constData() + i, 2).toUtf8());
      ++i;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      out.append(static_cast<char>(c - kEscapeBase));  // an escaped byte
    } else {
      out.append(QString(QChar(c)).toUtf8());
    }
  }
  return out;
}

QString JoinPath(const QString& folder, const QString& name) {
  if (folder.endsWith(QLatin1Char('/'))) return folder + name;
  return folder + QLatin1Char('/') + name;
}

}  // namespace pylondex::platform
