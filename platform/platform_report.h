#pragma once
// The operating system's report of itself, held where tests can change it so that version gates can
// be tried both ways.
namespace pylondex::platform {

struct PlatformReport {
  bool available = true;  // false: the report can't be had
  int platformId = 2;     // 2: the NT family, 1: the older consumer family
  int major = 10;
  int minor = 0;
};

// PYLONDEX_WINVER ("5.1", "6.0", "6.1", "10.0": major.minor) sets the version reported at start.
PlatformReport CurrentPlatformReport();
void SetPlatformReportForTesting(const PlatformReport& report);

}  // namespace pylondex::platform
