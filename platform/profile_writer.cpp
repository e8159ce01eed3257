/*
 * Sets one key in a profile file by rewriting the whole file while its folder is locked.
 * WriteProfileString refuses entries that could not be read back, follows a link to its target,
 * locks that target's folder, reads the file whole and hands the bytes to EditProfile. EditProfile
 * finds the encoding and mark, splits the file into lines that keep their own end bytes, and finds
 * the section and key with the reader's own parsers. It then changes or adds lines in place. The
 * read and the replace both happen under the lock, so two writers can't drop each other's key.
 */
#include "platform/profile_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringDecoder>

#include <cerrno>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/native_path.h"
#include "platform/profile_lines.h"

namespace pylondex::platform {

namespace {

// A line's own bytes and the bytes of its line end ("\r\n", "\n", "\r" or none at the end).
struct RawLine {
  QByteArray body;
  QByteArray end;
};

// A NUL counts too, since the reader ends a line at one.
bool HasLineBreak(const QString& text) {
  return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

// Refuses anything that would not read back as the same entry: a "]" would end the header early, a
// "=" would split the key, and a key starting with "[" or ";" would read as a header or a comment.
bool IsWritableEntry(const QString& section, const QString& key, const QString& value) {
  if (section.trimmed().isEmpty() || key.trimmed().isEmpty()) return false;
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (section.contains(QLatin1Char(']')) || key.contains(QLatin1Char('='))) return false;
  const QString trimmedKey = key.trimmed();
  return !trimmedKey.startsWith(QLatin1Char('[')) && !trimmedKey.startsWith(QLatin1Char(';'));
}

// The whole file, empty for a missing one. False when it can't be read or is too large.
bool ReadWholeFile(const QString& path, QByteArray& bytes) {
  bytes.clear();
  // O_NONBLOCK keeps the open from waiting on a FIFO; the type check below then refuses it.
  const int fd = ::open(NativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // A missing file reads as empty, so the key starts a new file; any other failure stops the
  // write.
  if (fd < 0) return errno == ENOENT;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxWrittenProfile;
  char buffer[64 * 1024];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    // The size is checked again while reading, since the file may have grown since fstat.
    ok = n > 0 && bytes.size() + n <= kMaxWrittenProfile;
    if (ok) bytes.append(buffer, n);
  }
  ::close(fd);
  return ok;
}

// Splits from `start`, which is past the byte-order mark, in whole units of 1 or 2 bytes. "a\r\nb"
// gives {"a","\r\n"} and {"b",""}: "\r\n" is one end, and text after the last end keeps an empty
// end, along with any odd trailing byte of a UTF-16 file.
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

class LineEncoder {
 public:
  LineEncoder(ProfileEncoding encoding, bool singleBytesAreUtf8)
      : encoding_(encoding), singleBytesAreUtf8_(singleBytesAreUtf8) {}

  QByteArray operator()(const QString& text) const {
    switch (encoding_) {
      case ProfileEncoding::Utf16LE:
      case ProfileEncoding::Utf16BE:
        return Utf16(text);
      case ProfileEncoding::Utf8WithBom:
        return text.toUtf8();
      case ProfileEncoding::Bytes:
        break;
    }
    // A file without a mark that decodes as UTF-8 gets UTF-8, and that includes an empty or plain
    // ASCII file.
    if (singleBytesAreUtf8_) return text.toUtf8();
    // A file in the ANSI code page gets its new line in that code page too, unless that would
    // lose characters: then the line is UTF-8, which the reader takes line by line.
    const QByteArray ansi = EncodeAnsi(text);
    return DecodeAnsi(ansi) == text ? ansi : text.toUtf8();
  }

 private:
  // Writes each UTF-16 unit in the file's byte order; a surrogate pair goes out as its two units.
  QByteArray Utf16(const QString& text) const {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
      const auto low = static_cast<char>(c.unicode() & 0xff);
      const auto high = static_cast<char>(c.unicode() >> 8);
      if (encoding_ == ProfileEncoding::Utf16LE) bytes.append(low).append(high);
      else bytes.append(high).append(low);
    }
    return bytes;
  }

  ProfileEncoding encoding_;
  bool singleBytesAreUtf8_;
};

bool IsUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = decoder(bytes);
  return !decoder.hasError();
}

// The file's bytes with the key set: only the key's line changes, or one or two lines are added.
QByteArray EditProfile(const QByteArray& old, const QString& section, const QString& key, const QString& value) {
  qsizetype markSize = 0;
  const ProfileEncoding encoding = DetectProfileEncoding(old, markSize);
  const LineEncoder encode(encoding, encoding == ProfileEncoding::Bytes && IsUtf8(old));
  std::vector<RawLine> lines = SplitLines(old, markSize, encoding);
  QByteArray lineEnd = encode(QStringLiteral("\n"));
  // New lines take the first line's end, so a "\r\n" file stays "\r\n".
  if (!lines.empty() && !lines.front().end.isEmpty()) lineEnd = lines.front().end;

  const QString wantedSection = section.trimmed();
  const QString wantedKey = key.trimmed();
  qsizetype sectionAt = -1;
  qsizetype keyAt = -1;
  qsizetype lastInSection = -1;  // the section's last line that is not blank
  QString keySpelling = wantedKey;
  QString name;
  QString foundKey;
  QString foundValue;
  for (qsizetype i = 0; i < static_cast<qsizetype>(lines.size()); ++i) {
    const QString text = DecodeProfileLine(encoding, lines[i].body);
    if (ParseSectionHeader(text, name)) {
      if (sectionAt >= 0) break;  // only the first section of the name counts, as for the reader
      // lastInSection starts at the header, so a key added to an empty section lands right after
      // it.
      if (name.compare(wantedSection, Qt::CaseInsensitive) == 0) sectionAt = lastInSection = i;
      continue;
    }
    if (sectionAt < 0) continue;
    // Blank lines don't move lastInSection, so a new key goes before the blank lines that close
    // the section.
    if (!text.trimmed().isEmpty()) lastInSection = i;
    if (keyAt < 0 && ParseKeyLine(text, foundKey, foundValue) && foundKey.compare(wantedKey, Qt::CaseInsensitive) == 0) {
      keyAt = i;
      // Keeps the file's spelling of the key when its line is rewritten.
      keySpelling = foundKey;
    }
  }

  const QByteArray entry = encode(keySpelling + QLatin1Char('=') + value);
  if (keyAt >= 0) {
    // Only the body changes; the line keeps its end bytes.
    lines[keyAt].body = entry;
  } else if (sectionAt >= 0) {
    // A last line with no end gets one first, or the entry would join it.
    if (lines[lastInSection].end.isEmpty()) lines[lastInSection].end = lineEnd;
    lines.insert(lines.begin() + lastInSection + 1, RawLine{entry, lineEnd});
  } else {
    if (!lines.empty() && lines.back().end.isEmpty()) lines.back().end = lineEnd;
    lines.push_back({encode(QLatin1Char('[') + wantedSection + QLatin1Char(']')), lineEnd});
    lines.push_back({entry, lineEnd});
  }

  // The mark's bytes are copied as they were.
  QByteArray result = old.left(markSize);
  result.reserve(old.size() + entry.size() + 64);
  for (const RawLine& line : lines) result.append(line.body).append(line.end);
  return result;
}

// "/etc/a.ini" gives "/etc", "/a.ini" gives "/", and "a.ini" gives ".".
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
