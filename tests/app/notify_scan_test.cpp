// The pop-up above the panel: its place, its two states, its hide timer, and that it never takes
// the keyboard focus.
#include <QAccessible>
#include <QApplication>
#include <QWindow>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "app/notify_scan.h"
#include "res/image_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"

namespace pylondex {

using namespace std::chrono_literals;

class NotifyScanTest : public QObject {
  Q_OBJECT

 private slots:
  void SitsInTheBottomRightCornerOfTheFreeArea() {
    CNotifyScan popup;
    QVERIFY(popup.PlaceAboveTaskbar());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect place = popup.Place();
    QCOMPARE(place.right(), available.right());
    QCOMPARE(place.bottom(), available.bottom());
    QCOMPARE(place.size(), popup.size());
    QVERIFY(available.contains(place));

    QVERIFY(popup.ShowScanning());
    QCOMPARE(popup.geometry(), place);
  }

  void ShowsScanningThenNoThreatsAndHidesItselfAfterTheInterval() {
    CNotifyScan popup;
    popup.SetHideInterval(60ms);
    QVERIFY(!popup.isVisible());
    QCOMPARE(popup.MessageImage(), image::kNoThreats);  // the text set when it is made
    QCOMPARE(popup.MessageText(), LoadString(text::kNoThreats));

    QVERIFY(popup.ShowScanning());
    QVERIFY(popup.isVisible());
    QCOMPARE(popup.MessageImage(), image::kScanning);
    QCOMPARE(popup.MessageText(), LoadString(text::kScanning));
    QVERIFY(!popup.HideTimerRunning());

    QVERIFY(popup.ShowNoThreats());
    QCOMPARE(popup.MessageImage(), image::kNoThreats);
    QCOMPARE(popup.MessageText(), LoadString(text::kNoThreats));
    QVERIFY(popup.HideTimerRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), 2000);
    QVERIFY(!popup.HideTimerRunning());
  }

  void ASecondCleanResultDoesNotRestartARunningTimer() {
    CNotifyScan popup;
    popup.SetHideInterval(2s);
    QVERIFY(popup.ShowNoThreats());
    QTest::qWait(600);
    QVERIFY(popup.ShowNoThreats());
    QVERIFY(popup.HideTimerRunning());
    // A timer started anew would have nearly its whole interval left (a coarse timer may be 5 % off).
    QVERIFY(popup.HideTimeLeft() < 1850ms);
  }

  void AnExaminationThatBeginsStopsTheTimerOfTheLastOne() {
    CNotifyScan popup;
    popup.SetHideInterval(80ms);
    QVERIFY(popup.ShowNoThreats());
    QVERIFY(popup.ShowScanning());
    QVERIFY(!popup.HideTimerRunning());
    QTest::qWait(200);
    QVERIFY(popup.isVisible());  // scanning stays up however long the examination takes
    QVERIFY(popup.ShowNoThreats());
    QVERIFY(popup.HideTimerRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), 2000);
  }

  void EscAndTheCloseBoxHideItAndStopTheTimer() {
    CNotifyScan popup;
    popup.SetHideInterval(10s);
    QVERIFY(popup.ShowNoThreats());
    QTest::keyClick(&popup, Qt::Key_Escape);
    QVERIFY(!popup.isVisible());
    QVERIFY(!popup.HideTimerRunning());

    QVERIFY(popup.ShowNoThreats());
    auto* close = popup.findChild<QToolButton*>(QStringLiteral("NotifyClose"));
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!popup.isVisible());
    QVERIFY(!popup.HideTimerRunning());

    // A screen reader says what the box does, not the cross it shows.
    QCOMPARE(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name), LoadString(text::kPopupCloseName));

    // Clicking the message itself does nothing.
    QVERIFY(popup.ShowScanning());
    QTest::mouseClick(popup.findChild<QToolButton*>(QStringLiteral("NotifyMessage")), Qt::LeftButton);
    QVERIFY(popup.isVisible());
  }

  // The window system decides who gets the focus: the pop-up tells it never to give it the focus,
  // and nothing in it takes the focus by itself. (The offscreen test platform activates every
  // window it shows, whatever it is told, so the outcome itself shows only on a real desktop.)
  void NeverAsksForTheKeyboardFocus() {
    CNotifyScan popup;
    QVERIFY(popup.ShowScanning());
    QVERIFY(popup.windowHandle());
    QVERIFY(popup.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(popup.testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(popup.focusPolicy(), Qt::NoFocus);
    for (const QWidget* child : popup.findChildren<QWidget*>()) QCOMPARE(child->focusPolicy(), Qt::NoFocus);
  }
};

}  // namespace pylondex

QTEST_MAIN(pylondex::NotifyScanTest)
#include "notify_scan_test.moc"
