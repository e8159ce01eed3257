/*
 * Starts a private dbus-daemon from a configuration written to the temporary folder and learns its
 * address from the first line it prints. It hands out named connections, which the destructor
 * closes before it kills the daemon. Any failing step leaves the address empty, and IsRunning
 * reports that.
 */
#include "tests/support/private_bus.h"

#include <QFile>
#include <QStandardPaths>

namespace pylondex::testing {

namespace {

// Bounds each wait: the start, each read of the address line, and the end.
constexpr int kStartMs = 10000;

QByteArray Configuration(const QString& socket) {
  return QByteArrayLiteral(
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig><type>test</type><listen>unix:path=") +
         socket.toUtf8() +
         QByteArrayLiteral(
             "</listen><auth>EXTERNAL</auth>"
             "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
             "<allow receive_sender=\"*\"/></policy></busconfig>\n");
}

}  // namespace

PrivateBus::PrivateBus() {
  const QString config = dir_.path() + QStringLiteral("/bus.conf");
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly) || file.write(Configuration(dir_.path() + QStringLiteral("/bus"))) < 0) return;
  file.close();
  // Tests may hold PATH to a folder of stand-ins: the daemon comes from the system's folders.
  const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
  if (program.isEmpty()) return;
  // --print-address=1 sends the address to standard output, where this process reads it. --nofork
  // keeps the daemon as the child that the destructor kills.
  daemon_.start(program,
                {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  if (!daemon_.waitForStarted(kStartMs)) return;
  // Waits until a whole line has arrived. A wait that times out ends the loop, and the read after
  // it then leaves the address empty.
  while (!daemon_.canReadLine() && daemon_.waitForReadyRead(kStartMs)) {
  }
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
  for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
  daemon_.kill();
  daemon_.waitForFinished(kStartMs);
}

QDBusConnection PrivateBus::Connect(const QString& name) {
  // The name is kept so that the destructor can disconnect it.
  connections_.append(name);
  return QDBusConnection::connectToBus(address_, name);
}

}  // namespace pylondex::testing
