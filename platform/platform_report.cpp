#include "platform/platform_report.h"

#include <mutex>

namespace pylondex::platform {

namespace {
std::mutex& ReportMutex() {
  static std::mutex mutex;
  return mutex;
}
PlatformReport& Report() {
  static PlatformReport report;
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
