#pragma once
// The MD5 message digest of RFC 1321, as 32 lower-case hexadecimal digits.
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace pylondex {

class Md5Digest {
 public:
  Md5Digest() = default;

  // Digests the bytes before the NUL; false when the digest could not start.
  bool HashText(const char* text);

  // The same for data of any size, handed over in pieces: Start, Update as often as needed, Finish.
  bool Start();
  void Update(const void* data, std::size_t size);
  void Finish();

  // The 32 digits of a finished digest; empty, with ErrorText set, when the digest failed.
  QString HexDigest();
  QString ErrorText() const { return error_; }

 private:
  void SetError(const QString& message);
  void ProcessBlocks(const unsigned char* data, std::size_t blocks);

  bool ok_ = false;
  std::array<std::uint32_t, 4> state_{};
  std::unique_ptr<unsigned char[]> block_;  // the bytes of an unfinished 64-byte block
  std::size_t blockFill_ = 0;
  std::uint64_t length_ = 0;  // bytes digested so far
  QString error_;
  QString result_;
};

}  // namespace pylondex
