#include "quarantine/quarantine_reader.h"

#include <algorithm>
#include <cstring>

#include "quarantine/quarantine_format.h"

namespace pylondex {

QuarantineReader::OpenResult QuarantineReader::Open(const QString& path) {
  position_ = end_ = 0;
  failed_ = false;
  if (!file_.OpenRegularForReading(path)) return OpenResult::kCantOpen;
  // A file that grows after this is still read whole, in blocks of this size.
  const qint64 capacity = std::clamp(file_.Size(), kHeaderReadBytes, kBlockBytes);
  if (capacity != capacity_) {
    buffer_.reset(new char[capacity]);
    capacity_ = capacity;
  }
  if (!Fill(kQuarantineMagicBytes, kHeaderReadBytes) ||
      !StartsWithQuarantineMagic(buffer_.get() + position_, end_ - position_)) {
    file_.Close();
    return OpenResult::kNoMagic;
  }
  position_ += kQuarantineMagicBytes;
  return OpenResult::kOpened;
}

bool QuarantineReader::Fill(qint64 wanted, qint64 readSize) {
  if (end_ - position_ >= wanted) return true;
  if (!buffer_) {  // never opened
    failed_ = true;
    return false;
  }
  const qint64 left = end_ - position_;
  std::memmove(buffer_.get(), buffer_.get() + position_, static_cast<size_t>(left));
  position_ = 0;
  end_ = left;
  const qint64 got = file_.Read(buffer_.get() + end_, std::min(readSize, capacity_ - end_));
  if (got < 0) {
    failed_ = true;
    return false;
  }
  end_ += got;
  return true;
}

bool QuarantineReader::NextUnit(char16_t& unit) {
  if (!Fill(2, kHeaderReadBytes) || end_ - position_ < 2) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.get() + position_);
  unit = static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
  position_ += 2;
  return true;
}

bool QuarantineReader::ReadOrigin(QString& origin) {
  origin.clear();
  char16_t unit = 0;
  while (NextUnit(unit) && unit != u'\r') {
    // No path holds a NUL, and the bound keeps a header without a line end from filling memory.
    if (unit == 0 || origin.size() == kMaxOriginUnits) {
      origin.clear();
      return false;
    }
    origin.append(QChar(unit));
  }
  if (failed_) origin.clear();
  return !failed_;
}

bool QuarantineReader::ReadOriginOf(const QString& path, QString& origin) {
  origin.clear();
  return Open(path) == OpenResult::kOpened && ReadOrigin(origin);
}

bool QuarantineReader::SkipHeader() {
  char16_t unit = 0;
  while (NextUnit(unit) && unit != u'\n') {
  }
  return !failed_;
}

qint64 QuarantineReader::ReadBody(char* content, qint64 capacity) {
  // Keeps words whole across reads: an odd byte left over waits for its partner.
  if (!Fill(2, capacity_)) return -1;
  const qint64 words = std::min((end_ - position_) / 2, capacity);
  DecodeQuarantineBody(buffer_.get() + position_, words, content);
  position_ += 2 * words;
  return words;
}

}  // namespace pylondex
