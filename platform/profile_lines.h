#pragma once
// Reads a profile file line by line in the file's own encoding, with bounded memory.
#include <QByteArray>
#include <QString>

namespace pylondex::platform {

enum class ProfileEncoding { Bytes, Utf8WithBom, Utf16LE, Utf16BE };

class ProfileLines {
 public:
  explicit ProfileLines(const QString& path);
  ~ProfileLines();
  ProfileLines(const ProfileLines&) = delete;
  ProfileLines& operator=(const ProfileLines&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  ProfileEncoding Encoding() const { return encoding_; }
  // The next line without its line end; false at the end of the file or on a read error.
  // A NUL ends a line just as a line end does.
  bool Next(QString& line);

 private:
  bool Fill();
  QString Decode(const QByteArray& raw) const;

  int fd_ = -1;
  ProfileEncoding encoding_ = ProfileEncoding::Bytes;
  QByteArray buffer_;
  qsizetype position_ = 0;
  bool atEnd_ = false;
};

}  // namespace pylondex::platform
