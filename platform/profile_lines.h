#pragma once
// Reads a profile file line by line in the file's own encoding, with bounded memory.
#include <QByteArray>
#include <QString>

#include "platform/profile.h"

namespace pylondex::platform {

enum class ProfileEncoding { Bytes, Utf8WithBom, Utf16LE, Utf16BE };

// The encoding that a file's first bytes show, and how many of them are its byte-order mark.
ProfileEncoding DetectProfileEncoding(const QByteArray& head, qsizetype& markSize);
// Bytes per code unit: 2 for UTF-16, else 1.
inline qsizetype ProfileUnitSize(ProfileEncoding encoding) {
  return encoding == ProfileEncoding::Utf16LE || encoding == ProfileEncoding::Utf16BE ? 2 : 1;
}
// The code unit at `p` (a byte, or a UTF-16 unit in the file's byte order).
char16_t ProfileUnitAt(const char* p, ProfileEncoding encoding);
// One line's bytes, without its line end, as text. Lines of single-byte files are UTF-8 when they
// are valid UTF-8, else text in the ANSI code page.
QString DecodeProfileLine(ProfileEncoding encoding, const QByteArray& raw);

// The name of a "[name]" line, trimmed; an unclosed header names the rest of the line.
bool ParseSectionHeader(const QString& line, QString& name);
// The key and the value of a "key=value" line, both trimmed; false for blank lines, comments,
// section headers and lines without "=".
bool ParseKeyLine(const QString& line, QString& key, QString& value);

class ProfileLines {
 public:
  // Reads no further than the first `maxBytes` bytes of the file (its byte-order mark included);
  // a line that the bound cuts ends there, as at the end of the file.
  explicit ProfileLines(const QString& path, qint64 maxBytes = kWholeProfile);
  ~ProfileLines();
  ProfileLines(const ProfileLines&) = delete;
  ProfileLines& operator=(const ProfileLines&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  ProfileEncoding Encoding() const { return encoding_; }
  // The next line that isn't blank, without its line end; false at the end of the file or on a
  // read error. A NUL ends a line just as a line end does.
  bool Next(QString& line);

 private:
  bool Fill();

  int fd_ = -1;
  qsizetype chunk_ = 0;  // bytes read at a time
  ProfileEncoding encoding_ = ProfileEncoding::Bytes;
  qint64 unread_ = 0;  // bytes that the bound still allows
  QByteArray buffer_;
  qsizetype position_ = 0;
  bool atEnd_ = false;
};

}  // namespace pylondex::platform
