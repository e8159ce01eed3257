// pylondex-helper: the privileged helper, started by the D-Bus system bus when the window asks for a
// protected change, and ended after a minute without calls. It runs as root, so it trusts nothing of
// the environment it was started with: it starts from an empty one, and the system tools it runs are
// looked up in the system's own folders only.
#include <stdlib.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <cstdio>

#include "admin/helper_names.h"
#include "helper/helper_service.h"
#include "helper/polkit_authority.h"
#include "protect/passwords.h"

namespace {

constexpr int kIdleMs = 60 * 1000;

// The bus that started this program: the system bus, or the system bus of a test that started it
// by activation (the bus itself says which, in the environment it gives its services).
QDBusConnection ConnectToStartingBus(const QByteArray& starterType, const QByteArray& starterAddress) {
  if (starterType == "system" && !starterAddress.isEmpty())
    return QDBusConnection::connectToBus(QString::fromLocal8Bit(starterAddress), QStringLiteral("system"));
  return QDBusConnection::systemBus();
}

}  // namespace

int main(int argc, char** argv) {
  ::umask(022);
  const QByteArray starterType = qgetenv("DBUS_STARTER_BUS_TYPE");
  const QByteArray starterAddress = qgetenv("DBUS_STARTER_ADDRESS");
  ::clearenv();
  QCoreApplication application(argc, argv);
  QDBusConnection bus = ConnectToStartingBus(starterType, starterAddress);
  if (!bus.isConnected()) {
    std::fprintf(stderr, "pylondex-helper: no system bus\n");
    return 1;
  }
  // A digest that an earlier version kept where every user could read it moves out of reach first.
  pylondex::MovePasswordDigestOutOfMachineHive();

  pylondex::helper::PolkitAuthority authority(bus);
  pylondex::helper::HelperService service(bus, authority, kIdleMs);
  QObject::connect(&service, &pylondex::helper::HelperService::idle, &application, &QCoreApplication::quit);
  if (!bus.registerObject(pylondex::helper::kObjectPath, &service, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(pylondex::helper::kBusName)) {
    std::fprintf(stderr, "pylondex-helper: can't take the name %s\n", qPrintable(pylondex::helper::kBusName));
    return 1;
  }
  return application.exec();
}
