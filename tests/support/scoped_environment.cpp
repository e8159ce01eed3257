/*
 * Remembers each variable's state before its first change, and puts it back, value or absence,
 * when the object ends.
 */
#include "tests/support/scoped_environment.h"

namespace pylondex::testing {

ScopedEnvironment::~ScopedEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value.first) qputenv(name.constData(), value.second);
    else qunsetenv(name.constData());
  }
}

void ScopedEnvironment::Set(const char* name, const QString& value) {
  Save(name);
  qputenv(name, value.toUtf8());
}

void ScopedEnvironment::Unset(const char* name) {
  Save(name);
  qunsetenv(name);
}

void ScopedEnvironment::Save(const char* name) {
  // Only the first change to a name is saved, so later Sets never overwrite the original state.
  if (!saved_.count(name)) saved_[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
}

}  // namespace pylondex::testing
