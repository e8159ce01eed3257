/*
 * Streams a profile file as decoded lines, and holds the line parsers that the reader and the
 * writer share. The constructor opens the file, sizes the read chunk from its length, makes the
 * first Fill, and takes the encoding from that block's byte-order mark. Next scans the buffer in
 * whole units and calls Fill whenever less than one unit is left. Fill drops the bytes Next has
 * taken and appends the next chunk, while unread_ caps the total bytes read.
 */
#include "platform/registry/profile_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>

#include "platform/files/native_path.h"
#include "platform/registry/codepage.h"

namespace pylondex::platform {

namespace {
// Bytes read at a time: a small file (most are) in one small read, a large one in blocks of the most.
constexpr qsizetype kMinChunk = 4 * 1024;
constexpr qsizetype kMaxChunk = 64 * 1024;
}

// A negative limit reads nothing.
ProfileLines::ProfileLines(const QString& path, qint64 maxBytes) : unread_(std::max<qint64>(maxBytes, 0)) {
  fd_ = ::open(NativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // One more than the size, so that a file that holds still is read whole and its end seen at once.
  chunk_ = static_cast<qsizetype>(std::clamp<qint64>(static_cast<qint64>(info.st_size) + 1, kMinChunk, kMaxChunk));
  Fill();
  // The mark is sought only in the first block; position_ then starts past it.
  encoding_ = DetectProfileEncoding(buffer_, position_);
}

ProfileLines::~ProfileLines() {
  if (fd_ >= 0) ::close(fd_);
}

bool ProfileLines::Fill() {
  if (atEnd_ || fd_ < 0) return false;
  if (unread_ <= 0) {
    atEnd_ = true;
    return false;
  }
  // Next leaves at most a split UTF-16 unit unread, so the buffer stays within one chunk plus a
  // byte.
  buffer_.remove(0, position_);
  position_ = 0;
  const qsizetype wanted = static_cast<qsizetype>(std::min<qint64>(chunk_, unread_));
  const qsizetype old = buffer_.size();
  buffer_.resize(old + wanted);
  ssize_t got = -1;
  do {
    got = ::read(fd_, buffer_.data() + old, static_cast<size_t>(wanted));
  } while (got < 0 && errno == EINTR);
  buffer_.resize(old + (got > 0 ? got : 0));
  if (got > 0) unread_ -= got;
  // A read error ends the stream just as the end of the file does.
  if (got <= 0) atEnd_ = true;
  return got > 0;
}

bool ProfileLines::Next(QString& line) {
  if (fd_ < 0) return false;
  const qsizetype unit = ProfileUnitSize(encoding_);
  QByteArray raw;
  for (;;) {
    if (buffer_.size() - position_ < unit) {
      if (!Fill()) break;
      continue;
    }
    // The whole units in the buffer, scanned for the line's end and taken at once.
    const char* data = buffer_.constData();
    // A trailing split unit is left for the next Fill: 5 bytes of UTF-16 give 4 to scan and 1 to
    // keep.
    const qsizetype end = buffer_.size() - (buffer_.size() - position_) % unit;
    qsizetype at = position_;
    bool ended = false;
    for (; at < end; at += unit) {
      const char16_t c = ProfileUnitAt(data + at, encoding_);
      if (c == u'\n' || c == u'\r' || c == 0) {
        ended = true;
        break;
      }
    }
    raw.append(data + position_, at - position_);
    // The end unit is skipped, so a "\r\n" pair yields an empty line between its two units, which
    // the next check passes over.
    position_ = ended ? at + unit : at;
    if (ended && !raw.isEmpty()) break;  // empty lines, common in padded or binary files, cost nothing
  }
  // A last line without an end is still returned; false comes only once nothing is left.
  if (raw.isEmpty()) return false;
  line = DecodeProfileLine(encoding_, raw);
  return true;
}

ProfileEncoding DetectProfileEncoding(const QByteArray& head, qsizetype& markSize) {
  markSize = 0;
  if (head.startsWith("\xFF\xFE")) {
    markSize = 2;
    return ProfileEncoding::Utf16LE;
  }
  if (head.startsWith("\xFE\xFF")) {
    markSize = 2;
    return ProfileEncoding::Utf16BE;
  }
  if (head.startsWith("\xEF\xBB\xBF")) {
    markSize = 3;
    return ProfileEncoding::Utf8WithBom;
  }
  return ProfileEncoding::Bytes;
}

// In byte encodings the byte is the unit. UTF-8 never uses the bytes of "\n", "\r" or NUL inside a
// longer character, so comparing single bytes finds every line end.
char16_t ProfileUnitAt(const char* p, ProfileEncoding encoding) {
  const auto first = static_cast<unsigned char>(p[0]);
  switch (encoding) {
    case ProfileEncoding::Utf16LE:
      return static_cast<char16_t>(first | (static_cast<unsigned char>(p[1]) << 8));
    case ProfileEncoding::Utf16BE:
      return static_cast<char16_t>(static_cast<unsigned char>(p[1]) | (first << 8));
    case ProfileEncoding::Bytes:
    case ProfileEncoding::Utf8WithBom:
      break;
  }
  return first;
}

QString TrimProfileBlanks(QStringView text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && IsProfileBlank(text[first].unicode())) ++first;
  while (last > first && IsProfileBlank(text[last - 1].unicode())) --last;
  return text.mid(first, last - first).toString();
}

bool ParseSectionHeader(const QString& line, QString& name) {
  const QString text = TrimProfileBlanks(line);
  if (!text.startsWith(QLatin1Char('['))) return false;
  // The last "]" closes the name: "[a]b] ;c" gives "a]b".
  const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
  if (close <= 0) return false;
  name = TrimProfileBlanks(QStringView(text).mid(1, close - 1));
  return true;
}

// Headers and ";" comments are not keys. The first "=" splits the line, so "a = b=c" gives key "a"
// and value "b=c". With no "=", the whole line is the key and the value is empty.
bool ParseKeyLine(const QString& line, QString& key, std::optional<QString>& value) {
  QString name;
  if (ParseSectionHeader(line, name)) return false;
  const QString text = TrimProfileBlanks(line);
  if (text.isEmpty() || text.startsWith(QLatin1Char(';'))) return false;
  const qsizetype equals = text.indexOf(QLatin1Char('='));
  if (equals < 0) {
    key = text;
    value.reset();
    return true;
  }
  key = TrimProfileBlanks(QStringView(text).left(equals));
  value = TrimProfileBlanks(QStringView(text).mid(equals + 1));
  return true;
}

QString DecodeProfileLine(ProfileEncoding encoding, const QByteArray& raw) {
  switch (encoding) {
    case ProfileEncoding::Utf16LE:
      return QStringDecoder(QStringDecoder::Utf16LE)(raw);
    case ProfileEncoding::Utf16BE:
      return QStringDecoder(QStringDecoder::Utf16BE)(raw);
    case ProfileEncoding::Utf8WithBom:
      return QString::fromUtf8(raw);
    case ProfileEncoding::Bytes:
      break;
  }
  // Text without a mark is read in the ANSI code page.
  return DecodeAnsi(raw);
}

}  // namespace pylondex::platform
