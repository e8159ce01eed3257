/*
 * Talks to udisks2 over blocking D-Bus calls. Objects fetches the whole object tree with
 * GetManagedObjects, and UdisksFilesystems reduces that tree to file system records, following
 * each block's Drive path to learn its bus. Mount and Unmount call the Filesystem interface of one
 * block object and report failure through an error string; Watch turns the manager's
 * InterfacesAdded signal into Added. RegisterUdisksTypes must have run before Objects, so that the
 * reply can be cast to UdisksObjects.
 */
#include "platform/drives/udisks.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusReply>

namespace pylondex::platform {

namespace {

constexpr int kCallTimeoutMs = 30 * 1000;  // mounting a large or damaged file system takes a while
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");

// A byte string property ("ay"), without the NUL udisks ends it with.
QString BytesProperty(const QVariant& value) {
  QByteArray bytes = value.toByteArray();
  // Only one trailing NUL is removed: "/dev/sdb1\0" becomes "/dev/sdb1".
  if (bytes.endsWith('\0')) bytes.chop(1);
  return QString::fromUtf8(bytes);
}

// MountPoints ("aay"), which arrives as an argument still to be read.
QStringList MountPointsOf(const QVariant& value) {
  QStringList points;
  // A value that is no pending D-Bus argument, such as a missing property, gives no mount points.
  if (!value.canConvert<QDBusArgument>()) return points;
  const QDBusArgument argument = value.value<QDBusArgument>();
  QList<QByteArray> list;
  argument >> list;
  for (QByteArray point : list) {
    if (point.endsWith('\0')) point.chop(1);
    // Entries empty after chopping are skipped.
    if (!point.isEmpty()) points.append(QString::fromUtf8(point));
  }
  return points;
}

QString ErrorOf(const QDBusMessage& reply) {
  // The error string reads "name: message".
  return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

}  // namespace

void RegisterUdisksTypes() {
  qDBusRegisterMetaType<UdisksInterfaces>();
  qDBusRegisterMetaType<UdisksObjects>();
}

std::vector<UdisksFilesystem> UdisksFilesystems(const UdisksObjects& objects) {
  const QString block = QString::fromLatin1(kUdisksBlock);
  const QString drive = QString::fromLatin1(kUdisksDrive);
  const QString filesystem = QString::fromLatin1(kUdisksFilesystem);
  std::vector<UdisksFilesystem> found;
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    const UdisksInterfaces& interfaces = it.value();
    // Both interfaces are needed: Filesystem for the mount points, Block for device and drive
    // link; a block without a file system is skipped.
    if (!interfaces.contains(filesystem) || !interfaces.contains(block)) continue;
    const QVariantMap& blockProperties = interfaces[block];
    UdisksFilesystem entry;
    entry.object = it.key().path();
    entry.device = BytesProperty(blockProperties.value(QStringLiteral("PreferredDevice")));
    // PreferredDevice first; Device only when that is empty.
    if (entry.device.isEmpty()) entry.device = BytesProperty(blockProperties.value(QStringLiteral("Device")));
    entry.ignored = blockProperties.value(QStringLiteral("HintIgnore")).toBool();
    const QDBusObjectPath driveObject = blockProperties.value(QStringLiteral("Drive")).value<QDBusObjectPath>();
    const auto driveIt = objects.find(driveObject);
    // A Drive path that names no object in the tree, or one without the Drive interface, leaves
    // usb false.
    if (driveIt != objects.end() && driveIt.value().contains(drive)) {
      entry.usb = driveIt.value()[drive].value(QStringLiteral("ConnectionBus")).toString() == QLatin1String("usb");
    }
    entry.mountPoints = MountPointsOf(interfaces[filesystem].value(QStringLiteral("MountPoints")));
    found.push_back(entry);
  }
  return found;
}

UdisksClient::UdisksClient(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

bool UdisksClient::Watch() {
  if (!bus_.isConnected()) return false;
  // False also when the subscription itself fails.
  return bus_.connect(QString::fromLatin1(kUdisksService), QString::fromLatin1(kUdisksManagerPath), kObjectManager,
                      QStringLiteral("InterfacesAdded"), this, SLOT(OnInterfacesAdded(QDBusMessage)));
}

// The message is not read; receivers call Objects again to see what changed.
void UdisksClient::OnInterfacesAdded(const QDBusMessage&) { emit Added(); }

bool UdisksClient::Objects(UdisksObjects& objects, QString& error) {
  objects.clear();
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kUdisksService), QString::fromLatin1(kUdisksManagerPath),
                                                     kObjectManager, QStringLiteral("GetManagedObjects"));
  // Blocks the calling thread for up to 30 seconds.
  const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
  // Exactly one argument with the signature of UdisksObjects; anything else, including a timeout,
  // fails.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
      reply.signature() != QLatin1String("a{oa{sa{sv}}}")) {
    // Only an error reply carries a name and message; other shapes get a fixed text.
    error = reply.type() == QDBusMessage::ErrorMessage ? ErrorOf(reply) : QStringLiteral("an answer of another shape");
    return false;
  }
  objects = qdbus_cast<UdisksObjects>(reply.arguments().at(0));
  return true;
}

bool UdisksClient::Mount(const QString& object, QString& mountPoint, QString& error) {
  mountPoint.clear();
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kUdisksService), object,
                                                     QString::fromLatin1(kUdisksFilesystem), QStringLiteral("Mount"));
  // Passed as the a{sv} options dictionary of the Mount call.
  call << QVariantMap{{QStringLiteral("options"), QString::fromLatin1(kStickMountOptions)},
                      {QStringLiteral("auth.no_user_interaction"), true}};
  const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
    error = reply.type() == QDBusMessage::ErrorMessage ? ErrorOf(reply) : QStringLiteral("an answer of another shape");
    return false;
  }
  // A reply argument that is not a string converts to empty and then fails the slash test.
  mountPoint = reply.arguments().at(0).toString();
  if (!mountPoint.startsWith(QLatin1Char('/'))) {
    error = QStringLiteral("no mount point in the answer");
    return false;
  }
  return true;
}

bool UdisksClient::Unmount(const QString& object, QString& error) {
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kUdisksService), object,
                                                     QString::fromLatin1(kUdisksFilesystem), QStringLiteral("Unmount"));
  call << QVariantMap{{QStringLiteral("auth.no_user_interaction"), true}};
  const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
  // Unmount answers no arguments, so only the reply's type is checked.
  if (reply.type() != QDBusMessage::ReplyMessage) {
    error = reply.type() == QDBusMessage::ErrorMessage ? ErrorOf(reply) : QStringLiteral("no answer");
    return false;
  }
  return true;
}

}  // namespace pylondex::platform
