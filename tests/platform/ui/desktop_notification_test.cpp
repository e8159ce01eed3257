// The message to the desktop's notification service: what the service receives, that sending never
// waits for its answer, and that no bus means no message. The service is a stand-in on a private
// peer-to-peer connection, so no session bus is needed.
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "platform/ui/desktop_notification.h"

namespace pylondex::platform {

namespace {

// What a notification service answers Notify with, and what it was given.
class FakeNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Received {
    QString applicationName, icon, title, text;
    uint replaces = 1;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
  };
  QList<Received> received;

 public slots:
  uint Notify(const QString& applicationName, uint replaces, const QString& icon, const QString& title,
              const QString& text, const QStringList& actions, const QVariantMap& hints, int timeout) {
    received.append({applicationName, icon, title, text, replaces, actions, hints, timeout});
    return 7;
  }
};

}  // namespace

class DesktopNotificationTest : public QObject {
  Q_OBJECT

 private slots:
  void TheServiceReceivesTheMessageWithoutBeingWaitedFor() {
    QTemporaryDir folder;
    QDBusServer server(QStringLiteral("unix:dir=") + folder.path());
    QVERIFY2(server.isConnected(), qPrintable(server.lastError().message()));
    FakeNotificationService service;
    QString serverSide;
    connect(&server, &QDBusServer::newConnection, this, [&](const QDBusConnection& connection) {
      serverSide = connection.name();
      QDBusConnection(connection).registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                                 QDBusConnection::ExportAllSlots);
    });
    const QString clientName = QStringLiteral("notification-client");
    {
      const QDBusConnection client = QDBusConnection::connectToPeer(server.address(), clientName);
      QVERIFY2(client.isConnected(), qPrintable(client.lastError().message()));
      QTRY_VERIFY(!serverSide.isEmpty());

      const DesktopNotification notification{QStringLiteral("Keldrum Guardian"), QStringLiteral("pylondex"),
                                             QStringLiteral("pylondex.app"), QStringLiteral("العنوان"),
                                             QStringLiteral(" Keldrum Guardian هو "), std::chrono::milliseconds(15000)};
      QVERIFY(SendDesktopNotification(notification, client));
      // The service runs on this same thread: a call that waited for its answer would have found
      // it answered already.
      QVERIFY(service.received.isEmpty());
      QTRY_COMPARE(service.received.size(), 1);
      const FakeNotificationService::Received& got = service.received.front();
      QCOMPARE(got.applicationName, notification.applicationName);
      QCOMPARE(got.icon, notification.iconName);
      QCOMPARE(got.title, notification.title);
      QCOMPARE(got.text, notification.text);
      QCOMPARE(got.replaces, 0u);  // a new message, never one shown before replaced
      QVERIFY(got.actions.isEmpty());
      QCOMPARE(got.hints.value(QStringLiteral("desktop-entry")).toString(), notification.desktopEntry);
      QCOMPARE(got.timeout, 15000);
    }
    QDBusConnection::disconnectFromPeer(clientName);
    QDBusConnection::disconnectFromPeer(serverSide);
  }

  void WithoutABusNothingIsSent() {
    // A connection that never reached a bus, as on a machine without a session bus.
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                               QStringLiteral("no-bus"));
    QVERIFY(!none.isConnected());
    QVERIFY(!SendDesktopNotification({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                      QStringLiteral("d"), QStringLiteral("e"), std::chrono::milliseconds(1)},
                                     none));
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
  }
};

}  // namespace pylondex::platform

QTEST_GUILESS_MAIN(pylondex::platform::DesktopNotificationTest)
#include "desktop_notification_test.moc"
