// File names of any bytes, as a stick's folders hold them: decoded for the program and turned back
// into the same bytes, so that every name read from a folder can be opened again.
#include <QByteArray>
#include <QString>

#include "platform/files/native_path.h"
#include "tests/fuzz/support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const QString name = pylondex::platform::DecodeFileName(bytes, static_cast<qsizetype>(size));
  FUZZ_CHECK(name.size() <= static_cast<qsizetype>(size));
  FUZZ_CHECK(pylondex::platform::NativePath(name) == QByteArray(bytes, static_cast<qsizetype>(size)));
  return 0;
}
