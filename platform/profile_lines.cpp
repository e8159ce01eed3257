/*
 * Streams a profile file through buffer_, which Fill tops up in chunks sized from the file's
 * length while unread_ counts down the byte bound. Next walks the buffer one code unit at a time
 * and cuts lines at line ends or NULs. The constructor reads the first chunk so the byte-order
 * mark can be seen, and position_ starts past it.
 */
#include "platform/profile_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>

#include "platform/codepage.h"
#include "platform/native_path.h"
#include "platform/profile.h"

namespace pylondex::platform {

namespace {
// Bytes read at a time: a small file (most are) in one small read, a large one in blocks of the most.
constexpr qsizetype kMinChunk = 4 * 1024;
constexpr qsizetype kMaxChunk = 64 * 1024;
}

ProfileLines::ProfileLines(const QString& path, qint64 maxBytes) : unread_(maxBytes) {
  fd_ = ::open(NativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat info {};
  // Only regular files are read; O_NONBLOCK keeps the open of a FIFO from blocking before it is
  // refused here.
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // One more than the size, so that a file that holds still is read whole and its end seen at once.
  chunk_ = static_cast<qsizetype>(std::clamp<qint64>(static_cast<qint64>(info.st_size) + 1, kMinChunk, kMaxChunk));
  Fill();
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
  // Consumed bytes go first, so buffer_ holds at most one leftover byte of a unit plus one chunk.
  buffer_.remove(0, position_);
  position_ = 0;
  const qsizetype wanted = static_cast<qsizetype>(std::min<qint64>(chunk_, unread_));
  const qsizetype old = buffer_.size();
  buffer_.resize(old + wanted);
  ssize_t got = -1;
  do {
    got = ::read(fd_, buffer_.data() + old, static_cast<size_t>(wanted));
  } while (got < 0 && errno == EINTR);
  // A failed or empty read adds no bytes and marks the end, so later calls answer false at once.
  buffer_.resize(old + (got > 0 ? got : 0));
  if (got > 0) unread_ -= got;
  if (got <= 0) atEnd_ = true;
  return got > 0;
}

bool ProfileLines::Next(QString& line) {
  if (fd_ < 0) return false;
  const qsizetype unit = ProfileUnitSize(encoding_);
  QByteArray raw;
  bool any = false;  // the line holds something
  for (;;) {
    if (buffer_.size() - position_ < unit && !Fill()) {
      if (!any) return false;
      break;
    }
    // Fill may bring one byte of a two-byte unit; the loop then reads again, and at the end an odd
    // byte is dropped.
    if (buffer_.size() - position_ < unit) continue;
    const char* p = buffer_.constData() + position_;
    const char16_t c = ProfileUnitAt(p, encoding_);
    position_ += unit;
    if (c == u'\n' || c == u'\r' || c == 0) {
      if (any) break;
      continue;  // blank lines, common in padded or binary files, cost no line each
    }
    any = true;
    // Units past kMaxProfileLine are read but not kept, so a line without an end costs bounded
    // memory; both sizes being even, a UTF-16 line is never cut mid-unit.
    if (raw.size() < kMaxProfileLine) raw.append(p, unit);
  }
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
  // A single byte suffices to find "\n", "\r" and NUL, which UTF-8 never uses inside a multibyte
  // sequence.
  return first;
}

bool ParseSectionHeader(const QString& line, QString& name) {
  const QString text = line.trimmed();
  if (!text.startsWith(QLatin1Char('['))) return false;
  const qsizetype close = text.indexOf(QLatin1Char(']'));
  name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
  return true;
}

bool ParseKeyLine(const QString& line, QString& key, QString& value) {
  const QString text = line.trimmed();
  // A line starting with "[" is a header, never a key, even when it holds "=".
  if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('['))) return false;
  const qsizetype equals = text.indexOf(QLatin1Char('='));
  if (equals < 0) return false;
  key = text.left(equals).trimmed();
  value = text.mid(equals + 1).trimmed();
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
  // Stateless decoding tries each line as UTF-8 on its own, so only a line that fails falls back
  // to the ANSI code page.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(raw);
  return utf8.hasError() ? DecodeAnsi(raw) : text;
}

}  // namespace pylondex::platform
