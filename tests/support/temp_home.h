#pragma once
// A user's home, XDG folders, the machine hive's folder, the udev rules folder and the system's
// dconf folder in a temporary folder, for the length of a test.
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
  // Not made: the program makes it when it first writes a rules file.
  QString UdevRulesDir() const { return dir_.path() + QStringLiteral("/udev/rules.d"); }
  // The system's dconf folder (machine-wide desktop defaults); not made either.
  QString DconfDir() const { return dir_.path() + QStringLiteral("/dconf"); }
  // Where PYLONDEX_CLAMD_SOCKET points: nothing listens there.
  QString NoClamdSocket() const { return dir_.path() + QStringLiteral("/no-clamd.sock"); }
  // Points the program at another clamd socket for the rest of the test.
  void SetClamdSocket(const QString& path) { environment_.Set("PYLONDEX_CLAMD_SOCKET", path); }

 private:
  QTemporaryDir dir_;
  ScopedEnvironment environment_;
};

}  // namespace pylondex::testing
