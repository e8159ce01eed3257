#include "tests/support/temp_home.h"

#include <QDir>

namespace pylondex::testing {

TempHome::TempHome() {
  QDir().mkpath(DataHome());
  QDir().mkpath(ConfigHome());
  QDir().mkpath(CacheHome());
  QDir().mkpath(MachineHiveDir());
  QDir().mkpath(Desktop());
  environment_.Set("HOME", Home());
  environment_.Set("XDG_DATA_HOME", DataHome());
  environment_.Set("XDG_CONFIG_HOME", ConfigHome());
  environment_.Set("XDG_CACHE_HOME", CacheHome());
  environment_.Set("PYLONDEX_MACHINE_HIVE_DIR", MachineHiveDir());
  environment_.Set("PYLONDEX_UDEV_RULES_DIR", UdevRulesDir());
  environment_.Set("PYLONDEX_DCONF_DIR", DconfDir());
  // A clamd of the machine's own is never asked: tests that want one start their own.
  environment_.Set("PYLONDEX_CLAMD_SOCKET", NoClamdSocket());
}

}  // namespace pylondex::testing
