#pragma once
// A D-Bus bus of the test's own: a dbus-daemon on a socket in a temporary folder, where anybody may
// own any name and call anything, ended with the object.
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace pylondex::testing {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // False when dbus-daemon could not be started.
  bool IsRunning() const { return !address_.isEmpty(); }
  QString Address() const { return address_; }
  // A new connection of its own to the bus, under `name` (unique within the test program).
  QDBusConnection Connect(const QString& name);

 private:
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
  QStringList connections_;
};

}  // namespace pylondex::testing
