#include "platform/registry/profile_writer.h"

#include <optional>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/file_head.h"
#include "platform/registry/codepage.h"
#include "platform/registry/profile_lines.h"

namespace pylondex::platform {

namespace {

// A line's own bytes and the bytes of its line end ("\r\n", "\n", "\r" or none at the end).
struct RawLine {
  QByteArray body;
  QByteArray end;
};

bool HasLineBreak(const QString& text) {
  return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

bool IsWritableEntry(const QString& section, const QString& key, const QString& value) {
  const QString trimmedKey = TrimProfileBlanks(key);
  if (TrimProfileBlanks(section).isEmpty() || trimmedKey.isEmpty()) return false;
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (section.contains(QLatin1Char(']')) || key.contains(QLatin1Char('='))) return false;
  return !trimmedKey.startsWith(QLatin1Char('[')) && !trimmedKey.startsWith(QLatin1Char(';'));
}

// The whole file, empty for a missing one. False when it can't be read or is too large.
bool ReadWholeFile(const QString& path, QByteArray& bytes) {
  switch (ReadFileHead(path, kMaxProfileBytes + 1, bytes)) {
    case FileHead::Read:
      return bytes.size() <= kMaxProfileBytes;
    case FileHead::Missing:
      return true;
    case FileHead::Unreadable:
      break;
  }
  return false;
}

std::vector<RawLine> SplitLines(const QByteArray& bytes, qsizetype start, ProfileEncoding encoding) {
  const qsizetype unit = ProfileUnitSize(encoding);
  std::vector<RawLine> lines;
  qsizetype lineStart = start;
  qsizetype at = start;
  while (at + unit <= bytes.size()) {
    const char16_t c = ProfileUnitAt(bytes.constData() + at, encoding);
    if (c != u'\n' && c != u'\r') {
      at += unit;
      continue;
    }
    qsizetype endSize = unit;
    if (c == u'\r' && at + 2 * unit <= bytes.size() && ProfileUnitAt(bytes.constData() + at + unit, encoding) == u'\n')
      endSize = 2 * unit;
    lines.push_back({bytes.mid(lineStart, at - lineStart), bytes.mid(at, endSize)});
    at += endSize;
    lineStart = at;
  }
  if (lineStart < bytes.size()) lines.push_back({bytes.mid(lineStart), QByteArray()});
  return lines;
}

QByteArray EncodeProfileLine(ProfileEncoding encoding, const QString& text) {
  switch (encoding) {
    case ProfileEncoding::Utf16LE:
    case ProfileEncoding::Utf16BE:
      break;
    case ProfileEncoding::Utf8WithBom:
      return text.toUtf8();
    case ProfileEncoding::Bytes:
      return EncodeAnsi(text);
  }
  QByteArray bytes;
  bytes.reserve(text.size() * 2);
  for (const QChar c : text) {
    const auto low = static_cast<char>(c.unicode() & 0xff);
    const auto high = static_cast<char>(c.unicode() >> 8);
    if (encoding == ProfileEncoding::Utf16LE) bytes.append(low).append(high);
    else bytes.append(high).append(low);
  }
  return bytes;
}

bool FitsAnsi(const QString& text) { return DecodeAnsi(EncodeAnsi(text)) == text; }

// A file in the ANSI code page that is to hold characters beyond it becomes UTF-8 with a byte-order
// mark, every line's text kept, rather than lose them to "?".
void MakeUtf8(std::vector<RawLine>& lines, ProfileEncoding& encoding, QByteArray& mark) {
  for (RawLine& line : lines) line.body = DecodeAnsi(line.body).toUtf8();
  encoding = ProfileEncoding::Utf8WithBom;
  mark = QByteArray("\xEF\xBB\xBF");
}

// The file's bytes with the key set: only the key's line changes, or one or two lines are added.
QByteArray EditProfile(const QByteArray& old, const QString& section, const QString& key, const QString& value) {
  qsizetype markSize = 0;
  ProfileEncoding encoding = DetectProfileEncoding(old, markSize);
  QByteArray mark = old.left(markSize);
  std::vector<RawLine> lines = SplitLines(old, markSize, encoding);

  const QString wantedSection = TrimProfileBlanks(section);
  const QString wantedKey = TrimProfileBlanks(key);
  qsizetype sectionAt = -1;
  qsizetype keyAt = -1;
  qsizetype lastInSection = -1;  // the section's last line that is not blank
  QString keySpelling = wantedKey;
  QString name;
  QString foundKey;
  std::optional<QString> foundValue;
  for (qsizetype i = 0; i < static_cast<qsizetype>(lines.size()); ++i) {
    const QString text = DecodeProfileLine(encoding, lines[i].body);
    if (ParseSectionHeader(text, name)) {
      if (sectionAt >= 0) break;  // only the first section of the name counts, as for the reader
      if (name.compare(wantedSection, Qt::CaseInsensitive) == 0) sectionAt = lastInSection = i;
      continue;
    }
    if (sectionAt < 0) continue;
    if (!TrimProfileBlanks(text).isEmpty()) lastInSection = i;
    // The key's first line, with a value or without, is the one the reader answers from.
    if (keyAt < 0 && ParseKeyLine(text, foundKey, foundValue) && foundKey.compare(wantedKey, Qt::CaseInsensitive) == 0) {
      keyAt = i;
      keySpelling = foundKey;
    }
  }

  const QString entryText = keySpelling + QLatin1Char('=') + value;
  const QString headerText = QLatin1Char('[') + wantedSection + QLatin1Char(']');
  if (encoding == ProfileEncoding::Bytes && !(FitsAnsi(entryText) && (sectionAt >= 0 || FitsAnsi(headerText))))
    MakeUtf8(lines, encoding, mark);
  QByteArray lineEnd = EncodeProfileLine(encoding, QStringLiteral("\n"));
  if (!lines.empty() && !lines.front().end.isEmpty()) lineEnd = lines.front().end;

  const QByteArray entry = EncodeProfileLine(encoding, entryText);
  if (keyAt >= 0) {
    lines[keyAt].body = entry;
  } else if (sectionAt >= 0) {
    if (lines[lastInSection].end.isEmpty()) lines[lastInSection].end = lineEnd;
    lines.insert(lines.begin() + lastInSection + 1, RawLine{entry, lineEnd});
  } else {
    if (!lines.empty() && lines.back().end.isEmpty()) lines.back().end = lineEnd;
    lines.push_back({EncodeProfileLine(encoding, headerText), lineEnd});
    lines.push_back({entry, lineEnd});
  }

  QByteArray result = mark;
  result.reserve(old.size() + entry.size() + 64);
  for (const RawLine& line : lines) result.append(line.body).append(line.end);
  return result;
}

QString FolderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QStringLiteral(".");
  return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

}  // namespace

bool WriteProfileString(const QString& path, const QString& section, const QString& key, const QString& value) {
  if (!IsWritableEntry(section, key, value)) return false;
  const QString target = FollowLink(path);
  if (target.isEmpty()) return false;
  const FolderLock lock(FolderOf(target));
  if (!lock.IsLocked()) return false;
  QByteArray old;
  if (!ReadWholeFile(target, old)) return false;
  return ReplaceFileContents(target, EditProfile(old, section, key, value));
}

}  // namespace pylondex::platform
