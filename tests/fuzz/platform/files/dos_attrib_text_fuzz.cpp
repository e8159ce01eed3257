// Samba's DOS attribute text ("user.DOSATTRIB", which anyone who writes the stick chooses) of any
// bytes. What it parses must be written back the same way the program writes it and read again as
// the same value.
#include <QByteArray>

#include <cstdio>

#include "platform/files/dos_attributes.h"
#include "tests/fuzz/support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray value(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::optional<quint32> attributes = pylondex::platform::ParseDosAttribText(value);
  if (!attributes) return 0;
  char text[16];
  const int length = std::snprintf(text, sizeof text, "0x%x", *attributes);
  FUZZ_CHECK(pylondex::platform::ParseDosAttribText(QByteArray(text, length)) == attributes);
  return 0;
}
