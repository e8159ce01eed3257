/*
 * Turns scan findings into output lines. TextLine escapes the path's bytes and the signature
 * through EscapedText. JsonLine builds one JSON object through JsonString, and adds the path's
 * exact bytes in base64 when they are not UTF-8. Both use KindName and ActionName, so text and
 * JSON name kinds and actions alike. EscapedText uses platform::ValidSequenceLength to judge
 * whether a multi-byte run is well-formed, and IsShownAsItIs to judge whether its character may be
 * printed.
 */
#include "scan/finding_lines.h"

#include "platform/files/native_path.h"

namespace pylondex::scan {

namespace {

// Characters beyond ASCII that change how a line is shown rather than showing something.
bool IsShownAsItIs(char32_t c) {
  // Everything below U+00A0 is refused, so U+0080 to U+009F go out as \xHH; U+00A0 itself is kept.
  if (c < 0xA0) return false;                   // C1 controls
  if (c == 0xAD || c == 0x061C) return false;   // soft hyphen, Arabic letter mark
  if (c >= 0x200B && c <= 0x200F) return false; // zero-width characters, direction marks
  if (c >= 0x2028 && c <= 0x202E) return false; // line and paragraph separators, embeddings, overrides
  if (c >= 0x2060 && c <= 0x206F) return false; // invisible operators, isolates
  if (c == 0xFEFF) return false;                // byte-order mark
  if (c >= 0xFFF9 && c <= 0xFFFB) return false; // interlinear annotation
  return true;
}

// Writes four characters per byte: the high nibble picks the first digit, the low nibble the
// second, in lowercase. For example, 0x1B becomes \x1b.
void AppendHexByte(QByteArray& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// Malware leaves the switch and reaches the return after it, so any value the switch does not
// match also reads "malware".
const char* KindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::Threat:
      return "threat";
    case FindingKind::Risky:
      return "risky";
    case FindingKind::Malware:
      break;
  }
  return "malware";
}

const char* ActionName(Deletion deletion) {
  // Callers skip NotAsked before calling this, so only Deleted and Failed reach it; NotAsked would
  // otherwise read "quarantine failed".
  return deletion == Deletion::Deleted ? "deleted" : "quarantine failed";
}

// Walks the bytes one sequence at a time. ASCII takes one byte, and anything else must be a whole
// sequence that ValidSequenceLength accepts. A single length of 0 makes the answer false, and an
// empty array counts as UTF-8.
bool IsUtf8(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  for (qsizetype i = 0; i < bytes.size();) {
    char32_t codePoint = 0;
    const int length = p[i] < 0x80 ? 1 : platform::ValidSequenceLength(p + i, bytes.size() - i, codePoint);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

QByteArray EscapedText(const QByteArray& bytes) {
  QByteArray out;
  // Reserved at the input's size, which escapes can grow past; each escaped byte takes four
  // characters.
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  for (qsizetype i = 0; i < bytes.size();) {
    const unsigned char byte = p[i];
    if (byte >= 0x80) {
      char32_t codePoint = 0;
      const int length = platform::ValidSequenceLength(p + i, bytes.size() - i, codePoint);
      // For example, U+200E (bytes e2 80 8e) is well-formed but refused by IsShownAsItIs, so it
      // goes out as \xe2\x80\x8e.
      if (length > 0 && IsShownAsItIs(codePoint)) {
        out.append(bytes.constData() + i, length);
        i += length;
      } else {
        // A sequence that is well-formed but not shown goes byte by byte, as a broken one does.
        for (int k = 0; k < (length > 0 ? length : 1); ++k) AppendHexByte(out, p[i + k]);
        // A broken sequence moves on by one byte only, so the following byte is tried afresh as
        // the start of a sequence.
        i += length > 0 ? length : 1;
      }
      continue;
    }
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendHexByte(out, byte);
    } else {
      out += static_cast<char>(byte);
    }
    ++i;
  }
  return out;
}

QByteArray JsonString(const QString& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  QByteArray out;
  // Two more bytes for the surrounding quotes; anything escaped grows it.
  out.reserve(text.size() + 2);
  out += '"';
  for (qsizetype i = 0; i < text.size(); ++i) {
    char16_t unit = text[i].unicode();
    if (unit == '"' || unit == '\\') {
      out += '\\';
      out += static_cast<char>(unit);
      continue;
    }
    if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
      continue;
    }
    if (unit == '\n' || unit == '\r' || unit == '\t') {
      out += unit == '\n' ? "\\n" : unit == '\r' ? "\\r" : "\\t";
      continue;
    }
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool pairedHigh = high && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    if (pairedHigh) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
      unit = text[++i].unicode();
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      unit = 0xFFFD;  // a lone surrogate is no character: JSON readers refuse or mangle it
    }
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
  }
  out += '"';
  return out;
}

QByteArray TextLine(const Finding& finding, Deletion deletion) {
  // The path's native bytes are escaped so that a name can't end the line early.
  QByteArray line = EscapedText(platform::NativePath(finding.path));
  line += ": ";
  line += KindName(finding.kind);
  if (finding.kind == FindingKind::Malware) {
    line += ' ';
    // The signature is escaped by the same rules as the path.
    line += EscapedText(finding.signature.toUtf8());
  }
  if (deletion != Deletion::NotAsked) {
    line += " (";
    line += ActionName(deletion);
    line += ')';
  }
  line += '\n';
  return line;
}

QByteArray JsonLine(const Finding& finding, Deletion deletion) {
  // Used only to test whether the name is UTF-8 and to carry its exact bytes.
  const QByteArray native = platform::NativePath(finding.path);
  QByteArray line = "{\"path\":" + JsonString(finding.path) + ",\"kind\":\"" + KindName(finding.kind) + '"';
  if (finding.kind == FindingKind::Malware) line += ",\"signature\":" + JsonString(finding.signature);
  if (deletion != Deletion::NotAsked) line += QByteArray(",\"action\":\"") + ActionName(deletion) + '"';
  // The "path" field may not give back the name's bytes, since a lone surrogate is written as
  // U+FFFD; "path_bytes" carries them whenever NativePath's bytes are not UTF-8.
  if (!IsUtf8(native)) line += ",\"path_bytes\":\"" + native.toBase64() + '"';
  line += "}\n";
  return line;
}

}  // namespace pylondex::scan
