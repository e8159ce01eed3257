#include "platform/platform_report.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "platform/test_seams.h"

namespace pylondex::platform {

namespace {
// "major.minor" from PYLONDEX_WINVER into the report; anything else leaves the report as it is.
void ReadVersionSeam(PlatformReport& report) {
  const QStringList parts = PYLONDEX_TEST_VARIABLE("PYLONDEX_WINVER").split(QLatin1Char('.'));
  if (parts.size() != 2) return;
  bool majorRead = false;
  bool minorRead = false;
  const int major = parts[0].toInt(&majorRead);
  const int minor = parts[1].toInt(&minorRead);
  if (!majorRead || !minorRead || major < 0 || minor < 0) return;
  report.major = major;
  report.minor = minor;
}
}  // namespace

PlatformReport CurrentPlatformReport() {
  PlatformReport report;
  ReadVersionSeam(report);
  return report;
}

}  // namespace pylondex::platform
