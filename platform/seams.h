#pragma once
// Where the platform layer looks at the system. Each place can be redirected by an environment
// variable, so the real code runs against fixtures in tests.
#include <QString>

namespace pylondex::platform {

// PYLONDEX_MOUNTINFO, else /proc/self/mountinfo.
QString MountInfoPath();
// PYLONDEX_SYSFS, else /sys (no trailing slash).
QString SysfsRoot();

}  // namespace pylondex::platform
