#include "platform/platform_report.h"

#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace pylondex::platform {

namespace {
std::mutex& ReportMutex() {
  static std::mutex mutex;
  return mutex;
}
PlatformReport FromEnvironment() {
  PlatformReport report;
  const QStringList parts = qEnvironmentVariable("PYLONDEX_WINVER").split(QLatin1Char('.'));
  bool majorOk = false;
  bool minorOk = false;
  const int major = parts.value(0).toInt(&majorOk);
  const int minor = parts.size() == 2 ? parts[1].toInt(&minorOk) : 0;
  if (majorOk && (parts.size() == 1 || minorOk)) {
    report.major = major;
    report.minor = minor;
  }
  return report;
}
PlatformReport& Report() {
  static PlatformReport report = FromEnvironment();
  return report;
}
}  // namespace

PlatformReport CurrentPlatformReport() {
  std::lock_guard lock(ReportMutex());
  return Report();
}

void SetPlatformReportForTesting(const PlatformReport& report) {
  std::lock_guard lock(ReportMutex());
  Report() = report;
}

}  // namespace pylondex::platform
