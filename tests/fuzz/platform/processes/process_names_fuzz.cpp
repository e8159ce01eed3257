// A process's kernel name and command line of any bytes (another user's process chooses both), as
// the look for a running update program reads them: its name up to the first line end (as
// /proc/<pid>/comm ends), its command line after it.
#include <QByteArray>
#include <QStringList>

#include "platform/processes/processes.h"
#include "tests/fuzz/support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QStringList names = {QStringLiteral("PylondexUpdate.exe"), QStringLiteral("UpdatePylondex.exe"),
                                    QStringLiteral("ملف-التحديث.exe")};
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const qsizetype end = bytes.indexOf('\n');
  const QByteArray comm = end < 0 ? bytes : bytes.left(end);
  const QByteArray commandLine = end < 0 ? QByteArray() : bytes.mid(end + 1);
  const QStringList candidates = pylondex::platform::NamesForComm(comm, names);
  for (const QString& candidate : candidates) FUZZ_CHECK(names.contains(candidate));
  pylondex::platform::CommandLineNamesFile(commandLine, candidates);
  pylondex::platform::CommandLineNamesFile(commandLine, names);
  return 0;
}
