// The mount table parser on text of any bytes (a stick's label becomes its mount point's name, so
// part of the table is the attacker's). Every entry it keeps has an absolute mount point.
#include <QByteArray>

#include "platform/drives/mount_table.h"
#include "tests/fuzz/support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::vector<pylondex::platform::MountEntry> entries = pylondex::platform::ParseMountInfo(text);
  FUZZ_CHECK(entries.size() <= static_cast<size_t>(text.count('\n')) + 1);
  for (const pylondex::platform::MountEntry& entry : entries) FUZZ_CHECK(entry.mountPoint.startsWith(QLatin1Char('/')));
  return 0;
}
