// Quarantine file names made from file names of any bytes (a threat's name is the attacker's): each
// fits a Linux file name, ends as a quarantine name does and begins with the threat's name, shortened
// only between whole characters.
#include <QByteArray>
#include <QString>

#include "platform/files/native_path.h"
#include "quarantine/quarantine_name.h"
#include "tests/fuzz/support/fuzz_check.h"

namespace {

void Check(const QString& fileName, int number) {
  const QString made = pylondex::QuarantineFileName(fileName, number);
  const QString tail = number <= 1 ? QStringLiteral(".qua") : QStringLiteral(" (%1).qua").arg(number);
  FUZZ_CHECK(pylondex::platform::NativePath(made).size() <= 255);
  FUZZ_CHECK(made.endsWith(tail));
  const QString base = made.chopped(tail.size());
  FUZZ_CHECK(fileName.left(base.size()) == base);  // an empty name is null, and null starts with nothing
  const bool splitsPair = !base.isEmpty() && base.size() < fileName.size() && base.back().isHighSurrogate() &&
                          fileName.at(base.size()).isLowSurrogate();
  FUZZ_CHECK(!splitsPair);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A threat's name is read from its folder: a Linux file name holds at most 255 bytes (the
  // target runs with -max_len=255; this keeps a longer input given by hand from running slowly).
  if (size > 255) return 0;
  const QString name = pylondex::platform::DecodeFileName(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  Check(name, 1);
  // Any UTF-16 units, lone surrogates among them.
  QString units;
  for (size_t i = 0; i + 1 < size; i += 2) units.append(QChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8))));
  Check(units, pylondex::kMaxQuarantineNumber);
  return 0;
}
