#pragma once
// A user's home, XDG folders and the machine hive's folder in a temporary folder, for the length of
// a test.
#include <QString>
#include <QTemporaryDir>

#include "tests/support/scoped_environment.h"

namespace pylondex::testing {

class TempHome {
 public:
  TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  QString Root() const { return dir_.path(); }
  QString Home() const { return dir_.path() + QStringLiteral("/home"); }
  QString DataHome() const { return Home() + QStringLiteral("/.local/share"); }
  QString ConfigHome() const { return Home() + QStringLiteral("/.config"); }
  QString CacheHome() const { return Home() + QStringLiteral("/.cache"); }
  QString MachineHiveDir() const { return dir_.path() + QStringLiteral("/machine"); }
  QString Desktop() const { return Home() + QStringLiteral("/Desktop"); }

 private:
  QTemporaryDir dir_;
  ScopedEnvironment environment_;
};

}  // namespace pylondex::testing
