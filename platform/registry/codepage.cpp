/*
 * Maps between Windows-1256 bytes and UTF-16 through one table, built on first use and shared by
 * both directions. DecodeAnsi turns each byte into one character. EncodeAnsi turns each UTF-16
 * unit back into its byte, or into "?" when the table holds none.
 */
#include "platform/registry/codepage.h"

#include <iconv.h>

#include <QHash>
#include <array>

namespace pylondex::platform {

namespace {

struct CodePage {
  std::array<char16_t, 256> toUnicode{};
  QHash<char16_t, char> fromUnicode;
};

// The table is made once through iconv, byte by byte; bytes the code page leaves undefined stay
// as themselves (U+0000..U+00FF), which is what Windows does for them.
const CodePage& Windows1256() {
  static const CodePage table = [] {
    CodePage page;
    iconv_t cd = ::iconv_open("UTF-16LE", "WINDOWS-1256");
    for (int b = 0; b < 256; ++b) {
      char16_t unit = static_cast<char16_t>(b);
      // Without a converter, every byte stays as itself.
      if (cd != reinterpret_cast<iconv_t>(-1)) {
        char in = static_cast<char>(b);
        char out[4] = {};
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        // Two bytes left out of four means exactly one UTF-16 unit came out; anything else keeps
        // the byte as itself.
        if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && outLeft == 2)
          unit = static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
      }
      page.toUnicode[static_cast<size_t>(b)] = unit;
      // Where two bytes give the same unit, the lower byte is the one kept.
      if (!page.fromUnicode.contains(unit)) page.fromUnicode.insert(unit, static_cast<char>(b));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
    return page;
  }();
  return table;
}

}  // namespace

QString DecodeAnsi(const char* bytes, qsizetype size) {
  const CodePage& page = Windows1256();
  // Makes one character per byte, so the text is as long as the input.
  QString out(size, Qt::Uninitialized);
  QChar* data = out.data();
  for (qsizetype i = 0; i < size; ++i) data[i] = QChar(page.toUnicode[static_cast<unsigned char>(bytes[i])]);
  return out;
}

QByteArray EncodeAnsi(const QString& text) {
  const CodePage& page = Windows1256();
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out.append('?');  // one character beyond the code page
      ++i;
      continue;
    }
    const auto it = page.fromUnicode.constFind(unit);
    // A lone surrogate, or any unit not in the table, also becomes "?".
    out.append(it != page.fromUnicode.constEnd() ? it.value() : '?');
  }
  return out;
}

}  // namespace pylondex::platform
