#pragma once
// Reads a profile file line by line in the file's own encoding, with bounded memory, and parses its
// lines as Windows does.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

#include "platform/registry/profile.h"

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
// One line's bytes, without its line end, as text. A file without a byte-order mark is text in the
// ANSI code page, also where its bytes happen to be valid UTF-8.
QString DecodeProfileLine(ProfileEncoding encoding, const QByteArray& raw);

// The blanks that Windows trims around lines, names and values: tab, line feed, vertical tab, form
// feed, carriage return, space, and ^Z (the old end-of-file mark, found padding files on CDs). No
// other character is a blank: a no-break space is part of a name or a value.
inline bool IsProfileBlank(char16_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x1A || c == 0x20; }
QString TrimProfileBlanks(QStringView text);

// The name of a "[name]" line: the text between the "[" and the line's last "]", trimmed. A line
// that opens "[" without closing it is no header.
bool ParseSectionHeader(const QString& line, QString& name);
// The key of a key line and, after its first "=", its value, both trimmed; a line without "=" is a
// key without a value (`value` left empty), which answers as an absent key. False for blank lines,
// comments (";") and section headers.
bool ParseKeyLine(const QString& line, QString& key, std::optional<QString>& value);

class ProfileLines {
 public:
  // Reads no further than the first `maxBytes` bytes of the file (its byte-order mark included);
  // a line that the bound cuts ends there, as at the end of the file. A line is never cut otherwise.
  ProfileLines(const QString& path, qint64 maxBytes);
  ~ProfileLines();
  ProfileLines(const ProfileLines&) = delete;
  ProfileLines& operator=(const ProfileLines&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  ProfileEncoding Encoding() const { return encoding_; }
  // The next line that isn't empty, without its line end; false at the end of the file or on a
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
