// The startup id: taken out of the environment at start, so no program started later inherits it,
// and never left there by a window that asked for the focus with it.
#include <QTest>
#include <QWidget>

#include "platform/ui/window_activation.h"

namespace pylondex::platform {

class WindowActivationTest : public QObject {
  Q_OBJECT

 private slots:
  void TheStartupIdIsTakenOnce() {
    qputenv("XDG_ACTIVATION_TOKEN", "launcher-7");
    QCOMPARE(TakeStartupActivationToken(), QStringLiteral("launcher-7"));
    QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    QCOMPARE(TakeStartupActivationToken(), QString());
  }

  void AWindowAskingForTheFocusLeavesNoIdBehind_data() {
    QTest::addColumn<QString>("token");
    QTest::newRow("with an id") << QStringLiteral("second-start-2");
    QTest::newRow("without") << QString();
  }
  void AWindowAskingForTheFocusLeavesNoIdBehind() {
    QFETCH(QString, token);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ActivateWindow(window, token);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
  }
};

}  // namespace pylondex::platform

QTEST_MAIN(pylondex::platform::WindowActivationTest)
#include "window_activation_test.moc"
