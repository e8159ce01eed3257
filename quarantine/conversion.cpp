/*
 * Converts a file into the quarantine format or back. Toward quarantine, the first block is read
 * before anything is created, so a file that already starts with the quarantine magic is refused.
 * The target then comes from a callback and gets a header naming the origin, followed by each
 * content block encoded into twice as many bytes. Back again, the reader checks the magic, skips
 * the header and decodes the body. Either way, a failed output file is deleted.
 */
#include "quarantine/conversion.h"

#include <algorithm>
#include <memory>

#include "platform/files/file_api.h"
#include "quarantine/quarantine_format.h"
#include "quarantine/quarantine_reader.h"
#include "quarantine/store.h"

namespace pylondex {

namespace {

// Most content bytes per block; their words take twice that.
constexpr qint64 kContentBlock = QuarantineReader::kBlockBytes / 2;
// Fewest: a small file is copied in one small block (more than the magic, which the first block shows).
constexpr qint64 kSmallestBlock = 4096;

// A conversion that fails leaves no partial file behind.
int Discard(platform::FileStream& out, const QString& outPath, int failure) {
  // Closed before it is deleted; the failure code is passed through so a caller can return it in
  // one step.
  out.Close();
  platform::DeleteFile(outPath);
  return failure;
}

// Only a file completely on the device counts as written.
int Complete(platform::FileStream& out, const QString& outPath, int failure) {
  // A failed sync or close still costs the file, and is reported with the caller's failure code.
  if (out.SyncAndClose()) return convert::kWritten;
  platform::DeleteFile(outPath);
  return failure;
}

}  // namespace

int WriteQuarantineCopy(platform::FileStream& in, const QString& originPath, const CreateQuarantineTarget& create,
                        QString& written) {
  // Cleared first, so on every path but success the caller sees an empty path.
  written.clear();

  // A file that grows meanwhile is still copied whole, in blocks of this size.
  const qint64 block = std::clamp(in.Size(), kSmallestBlock, kContentBlock);
  const std::unique_ptr<char[]> content(new char[block]);
  const std::unique_ptr<char[]> words(new char[2 * block]);
  qint64 count = in.Read(content.get(), block);
  if (count < 0) return convert::kPlainFileFailed;
  // Checked before the target exists, so nothing is created for a file already in quarantine.
  if (StartsWithQuarantineMagic(content.get(), count)) return convert::kAlreadyQuarantined;

  platform::FileStream out;
  const QString outPath = create(out);
  // An empty path from the callback means no target could be made.
  if (outPath.isEmpty()) return convert::kQuarantineFileFailed;

  const QByteArray header = QuarantineHeader(originPath);
  if (!out.Write(header.constData(), header.size())) return Discard(out, outPath, convert::kQuarantineFileFailed);
  while (count > 0) {
    EncodeQuarantineBody(content.get(), count, words.get());
    if (!out.Write(words.get(), 2 * count)) return Discard(out, outPath, convert::kQuarantineFileFailed);
    count = in.Read(content.get(), block);
  }
  // A read error after some blocks counts against the source, and the partial target goes.
  if (count < 0) return Discard(out, outPath, convert::kPlainFileFailed);
  const int result = Complete(out, outPath, convert::kQuarantineFileFailed);
  if (result == convert::kWritten) written = outPath;
  return result;
}

int WritePlainCopy(const QString& quarantinePath, const QString& plainPath) {
  QuarantineReader in;
  switch (in.Open(quarantinePath)) {
    case QuarantineReader::OpenResult::kCantOpen:
      return convert::kQuarantineFileFailed;
    case QuarantineReader::OpenResult::kNoMagic:
      return convert::kNotQuarantineFile;
    case QuarantineReader::OpenResult::kOpened:
      break;
  }
  if (!in.SkipHeader()) return convert::kQuarantineFileFailed;

  platform::FileStream out;
  if (!out.CreateNew(plainPath, platform::NewFilePermissions::kUserDefault)) return convert::kPlainFileFailed;
  const qint64 block = in.BodyBlockBytes();
  const std::unique_ptr<char[]> content(new char[block]);
  for (;;) {
    const qint64 count = in.ReadBody(content.get(), block);
    // Decoding errors count against the quarantine file; write errors count against the plain one.
    if (count < 0) return Discard(out, plainPath, convert::kQuarantineFileFailed);
    if (count == 0) break;
    if (!out.Write(content.get(), count)) return Discard(out, plainPath, convert::kPlainFileFailed);
  }
  return Complete(out, plainPath, convert::kPlainFileFailed);
}

int ConvertQuarantineFile(const QString& plainPath, const QString& quarantinePath, bool toQuarantine) {
  if (plainPath.isEmpty() || quarantinePath.isEmpty()) return convert::kMissingPath;
  if (!toQuarantine) return WritePlainCopy(quarantinePath, plainPath);
  platform::FileStream in;
  if (!in.OpenRegularForReading(plainPath)) return convert::kPlainFileFailed;
  QString written;
  return WriteQuarantineCopy(
      in, plainPath,
      [&](platform::FileStream& file) {
        // Owner-only, unlike the plain copy, which is written back with the user's default
        // permissions.
        return file.CreateNew(quarantinePath, platform::NewFilePermissions::kOwnerOnly) ? quarantinePath : QString();
      },
      written);
}

}  // namespace pylondex
