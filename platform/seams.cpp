#include "platform/seams.h"

#include <QtGlobal>

namespace pylondex::platform {

namespace {
QString FromEnvironment(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}
}  // namespace

QString MountInfoPath() { return FromEnvironment("PYLONDEX_MOUNTINFO", QStringLiteral("/proc/self/mountinfo")); }

QString SysfsRoot() {
  QString root = FromEnvironment("PYLONDEX_SYSFS", QStringLiteral("/sys"));
  while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) root.chop(1);
  return root;
}

}  // namespace pylondex::platform
