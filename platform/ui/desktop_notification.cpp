#include "platform/ui/desktop_notification.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace pylondex::platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

bool SendDesktopNotification(const DesktopNotification& notification, const QDBusConnection& bus) {
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout). The
  // desktop entry lets the service file the message under the program.
  const QVariantMap hints{{QStringLiteral("desktop-entry"), notification.desktopEntry}};
  call << notification.applicationName << 0u << notification.iconName << notification.title << notification.text
       << QStringList() << hints << static_cast<int>(notification.timeout.count());
  return bus.send(call);
}

}  // namespace pylondex::platform
