#include "tests/support/temp_home.h"

#include <QDir>

namespace pylondex::testing {

TempHome::TempHome() {
  QDir().mkpath(DataHome());
  QDir().mkpath(ConfigHome());
  QDir().mkpath(MachineHiveDir());
  QDir().mkpath(Desktop());
  Set("HOME", Home());
  Set("XDG_DATA_HOME", DataHome());
  Set("XDG_CONFIG_HOME", ConfigHome());
  Set("PYLONDEX_MACHINE_HIVE_DIR", MachineHiveDir());
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value.first) qputenv(name.constData(), value.second);
    else qunsetenv(name.constData());
  }
}

void TempHome::Set(const char* name, const QString& value) {
  if (!saved_.count(name)) saved_[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
  qputenv(name, value.toUtf8());
}

}  // namespace pylondex::testing
