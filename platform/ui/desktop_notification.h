#pragma once
// A message for the desktop's notification service (org.freedesktop.Notifications on the session
// bus). It stands in for the tray's balloon on a desktop that shows no tray.
#include <QDBusConnection>
#include <QString>

#include <chrono>

namespace pylondex::platform {

struct DesktopNotification {
  QString applicationName;
  QString iconName;      // an icon of the desktop's icon theme
  QString desktopEntry;  // the program's desktop entry, without ".desktop"
  QString title;
  QString text;
  std::chrono::milliseconds timeout;
};

// Sends the notification on `bus` without waiting for an answer, so a desktop without the service
// costs no time; its answer, or the bus's word that nobody offers the service, is dropped. False
// when the message could not be sent at all (no session bus).
bool SendDesktopNotification(const DesktopNotification& notification,
                             const QDBusConnection& bus = QDBusConnection::sessionBus());

}  // namespace pylondex::platform
