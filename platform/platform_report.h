#pragma once
// The operating system's report of itself: on Linux always the NT family's, with a version that
// test builds can change so that version gates can be tried both ways. Code that branches on the
// family takes the report as an argument, so tests hand it another one.
namespace pylondex::platform {

struct PlatformReport {
  bool available = true;  // false: the report can't be had
  int platformId = 2;     // 2: the NT family, 1: the older consumer family
  int major = 10;
  int minor = 0;
};

// The report, with the version that PYLONDEX_WINVER gives ("major.minor", such as "6.1") in place
// of its own when that variable holds one (test builds only); any other value is passed over.
PlatformReport CurrentPlatformReport();

}  // namespace pylondex::platform
