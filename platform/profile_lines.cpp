#include "platform/profile_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringDecoder>

#include "platform/codepage.h"
#include "platform/native_path.h"
#include "platform/profile.h"

namespace pylondex::platform {

namespace {
constexpr qsizetype kChunk = 64 * 1024;
}

ProfileLines::ProfileLines(const QString& path) {
  fd_ = ::open(NativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  Fill();
  if (buffer_.startsWith("\xFF\xFE")) {
    encoding_ = ProfileEncoding::Utf16LE;
    position_ = 2;
  } else if (buffer_.startsWith("\xFE\xFF")) {
    encoding_ = ProfileEncoding::Utf16BE;
    position_ = 2;
  } else if (buffer_.startsWith("\xEF\xBB\xBF")) {
    encoding_ = ProfileEncoding::Utf8WithBom;
    position_ = 3;
  }
}

ProfileLines::~ProfileLines() {
  if (fd_ >= 0) ::close(fd_);
}

bool ProfileLines::Fill() {
  if (atEnd_ || fd_ < 0) return false;
  buffer_.remove(0, position_);
  position_ = 0;
  const qsizetype old = buffer_.size();
  buffer_.resize(old + kChunk);
  ssize_t got = -1;
  do {
    got = ::read(fd_, buffer_.data() + old, static_cast<size_t>(kChunk));
  } while (got < 0 && errno == EINTR);
  buffer_.resize(old + (got > 0 ? got : 0));
  if (got <= 0) atEnd_ = true;
  return got > 0;
}

bool ProfileLines::Next(QString& line) {
  if (fd_ < 0) return false;
  const bool wide = encoding_ == ProfileEncoding::Utf16LE || encoding_ == ProfileEncoding::Utf16BE;
  const qsizetype unit = wide ? 2 : 1;
  QByteArray raw;
  bool any = false;
  for (;;) {
    if (buffer_.size() - position_ < unit && !Fill()) {
      if (!any) return false;
      break;
    }
    if (buffer_.size() - position_ < unit) continue;
    any = true;
    const char* p = buffer_.constData() + position_;
    char16_t c = 0;
    if (!wide) {
      c = static_cast<unsigned char>(p[0]);
    } else if (encoding_ == ProfileEncoding::Utf16LE) {
      c = static_cast<char16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
    } else {
      c = static_cast<char16_t>(static_cast<unsigned char>(p[1]) | (static_cast<unsigned char>(p[0]) << 8));
    }
    position_ += unit;
    if (c == u'\n' || c == u'\r' || c == 0) break;
    if (raw.size() < kMaxProfileLine) raw.append(p, unit);
  }
  line = Decode(raw);
  return true;
}

QString ProfileLines::Decode(const QByteArray& raw) const {
  switch (encoding_) {
    case ProfileEncoding::Utf16LE:
      return QStringDecoder(QStringDecoder::Utf16LE)(raw);
    case ProfileEncoding::Utf16BE:
      return QStringDecoder(QStringDecoder::Utf16BE)(raw);
    case ProfileEncoding::Utf8WithBom:
      return QString::fromUtf8(raw);
    case ProfileEncoding::Bytes:
      break;
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(raw);
  return utf8.hasError() ? DecodeAnsi(raw) : text;
}

}  // namespace pylondex::platform
