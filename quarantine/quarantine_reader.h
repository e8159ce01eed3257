#pragma once
// Reads a quarantine file front to back through one fixed buffer: the magic, the origin path, the
// body. Memory stays the same whatever the file's size.
#include <QString>

#include <memory>

#include "platform/files/file_stream.h"

namespace pylondex {

class QuarantineReader {
 public:
  // Most bytes read from the body at a time.
  static constexpr qint64 kBlockBytes = 1024 * 1024;
  // Bytes read from the header at a time: listing the quarantine reads little more than the headers.
  static constexpr qint64 kHeaderReadBytes = 4096;

  enum class OpenResult { kOpened, kCantOpen, kNoMagic };

  // Opens the file and reads its magic. The buffer holds the whole file when it is small, so
  // listing many small files costs little memory, and never more than kBlockBytes.
  OpenResult Open(const QString& path);

  // The origin path: every unit up to a carriage return or the end of the file. False on a read
  // error, a NUL unit, or a path longer than kMaxOriginUnits.
  bool ReadOrigin(QString& origin);

  // Open and ReadOrigin in one: true with the origin of a readable quarantine file.
  bool ReadOriginOf(const QString& path, QString& origin);

  // Moves past the line feed that ends the header, or to the end of the file. False on a read error.
  bool SkipHeader();

  // Decodes up to `capacity` content bytes of the body into `content`: the count (0 at the end; a
  // trailing odd byte is dropped), -1 on a read error.
  qint64 ReadBody(char* content, qint64 capacity);
  // Content bytes that one ReadBody gives at most: a buffer of this size takes every block whole.
  qint64 BodyBlockBytes() const { return capacity_ / 2; }

 private:
  // Makes at least `wanted` bytes available unless the file ends first, reading up to `readSize`
  // bytes. False on a read error.
  bool Fill(qint64 wanted, qint64 readSize);
  // The next UTF-16 unit of the header; false at the end (or an odd last byte) and on an error.
  bool NextUnit(char16_t& unit);

  platform::FileStream file_;
  std::unique_ptr<char[]> buffer_;
  qint64 capacity_ = 0;  // bytes of buffer_
  qint64 position_ = 0;
  qint64 end_ = 0;
  bool failed_ = false;
};

}  // namespace pylondex
