#pragma once
// udisks2 on the system bus: which file systems it knows, on which bus their drives hang, where
// they are mounted; mounting one (nosuid, nodev, noexec) and unmounting it again.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace pylondex::platform {

// What the object manager of udisks answers: interfaces and their properties by object.
using UdisksInterfaces = QMap<QString, QVariantMap>;
using UdisksObjects = QMap<QDBusObjectPath, UdisksInterfaces>;
// Makes the two types known to Qt's D-Bus; once per process, before the first call.
void RegisterUdisksTypes();

inline constexpr char kUdisksService[] = "org.freedesktop.UDisks2";
inline constexpr char kUdisksManagerPath[] = "/org/freedesktop/UDisks2";
inline constexpr char kUdisksBlock[] = "org.freedesktop.UDisks2.Block";
inline constexpr char kUdisksDrive[] = "org.freedesktop.UDisks2.Drive";
inline constexpr char kUdisksFilesystem[] = "org.freedesktop.UDisks2.Filesystem";
// The options every mount of the station gets: nothing on a stick runs or acts as a device.
inline constexpr char kStickMountOptions[] = "nosuid,nodev,noexec";

struct UdisksFilesystem {
  QString object;  // the block object's path on the bus
  QString device;  // such as /dev/sdb1
  bool usb = false;      // its drive hangs on USB
  bool ignored = false;  // udev asked that nobody show or mount it
  QStringList mountPoints;
};

// The file systems among `objects`, in the objects' order.
std::vector<UdisksFilesystem> UdisksFilesystems(const UdisksObjects& objects);

class UdisksClient : public QObject {
  Q_OBJECT
 public:
  explicit UdisksClient(QDBusConnection bus, QObject* parent = nullptr);

  // Listens for objects that udisks adds; false without a bus.
  bool Watch();
  // Every object udisks knows; false, with `error` set, when it didn't answer.
  bool Objects(UdisksObjects& objects, QString& error);
  // Mounts the file system of `object` with kStickMountOptions, never asking anybody for a password.
  bool Mount(const QString& object, QString& mountPoint, QString& error);
  bool Unmount(const QString& object, QString& error);

 signals:
  // udisks added a file system (or anything else that may carry one).
  void Added();

 private slots:
  void OnInterfacesAdded(const QDBusMessage& message);

 private:
  QDBusConnection bus_;
};

}  // namespace pylondex::platform
