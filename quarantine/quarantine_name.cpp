/*
 * Builds quarantine file names, and claims the first free one by trying QuarantineFileName with
 * rising numbers.
 */
#include "quarantine/quarantine_name.h"

#include "platform/files/native_path.h"

namespace pylondex {

namespace {

constexpr qsizetype kMaxNameBytes = 255;

}  // namespace

QString QuarantineFileName(const QString& fileName, int number) {
  const QString tail = number <= 1 ? QStringLiteral(".qua") : QStringLiteral(" (%1).qua").arg(number);
  QString base = fileName;
  // Length is counted in native bytes, not UTF-16 units. A whole surrogate pair is chopped
  // together, so the name stays valid text.
  while (!base.isEmpty() && platform::NativePath(base + tail).size() > kMaxNameBytes) {
    const bool pair = base.size() >= 2 && base.back().isLowSurrogate() && base.at(base.size() - 2).isHighSurrogate();
    base.chop(pair ? 2 : 1);
  }
  return base + tail;
}

QString CreateQuarantineFile(const QString& folder, const QString& fileName, platform::FileStream& file) {
  for (int number = 1; number <= kMaxQuarantineNumber; ++number) {
    const QString path = folder + QuarantineFileName(fileName, number);
    bool taken = false;
    if (file.CreateNew(path, platform::NewFilePermissions::kOwnerOnly, &taken)) return path;
    // Any failure other than a taken name stops the search instead of trying the next number.
    if (!taken) break;
  }
  return {};
}

}  // namespace pylondex
