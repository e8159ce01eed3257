// A stick's file names of any bytes, classified by their ending the way the scan does (the bytes as
// the folder holds them) and the way the examination does (the decoded name): both must agree, or a
// threat one finds the other would miss.
#include <QString>

#include <string_view>

#include "detect/threat_rules.h"
#include "platform/files/native_path.h"
#include "tests/fuzz/support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const int byBytes = pylondex::ClassifyExtension(std::string_view(bytes, size));
  const QString name = pylondex::platform::DecodeFileName(bytes, static_cast<qsizetype>(size));
  FUZZ_CHECK(byBytes == pylondex::ClassifyExtension(name));
  if (byBytes != pylondex::kind::kNone) pylondex::ScanRuleOf(byBytes);
  return 0;
}
