// The profile reader on a file of any bytes: an autorun file's "[AutoRun]" section read whole, every
// key at once, and two keys again through the single-key reader, which must give the same answer;
// then read again under a bound that cuts the file in the middle (of a line, a unit, a mark).
#include <QStringList>

#include "platform/registry/profile.h"
#include "tests/fuzz/support/fuzz_check.h"
#include "tests/fuzz/support/scratch_folder.h"

using pylondex::platform::ProfileSection;
using pylondex::platform::ReadProfileString;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto& scratch = pylondex::fuzz::ScratchFolder::Get("profile");
  static const QStringList keys = {QStringLiteral("open"), QStringLiteral("shellexecute"), QStringLiteral("shell"),
                                   QStringLiteral("shell\\open\\command"), QStringLiteral("Icon"),
                                   QStringLiteral("label")};
  // Each file read costs more than all the rest: two keys are read again one by one.
  static const QStringList checked = {keys[0], keys[3]};
  const QString path = scratch.WriteFile(QStringLiteral("autorun.inf"), data, size);
  const QString section = QStringLiteral("AutoRun");
  const QString absent = QStringLiteral("\x01none");
  const ProfileSection autorun(path, section, pylondex::platform::kMaxProfileBytes);
  for (const QString& key : keys) autorun.Value(key, absent);
  for (const QString& key : checked) FUZZ_CHECK(autorun.Value(key, absent) == ReadProfileString(path, section, key, absent));
  const ProfileSection cut(path, section, static_cast<qint64>(size / 2));
  for (const QString& key : keys) cut.Value(key, absent);
  return 0;
}
