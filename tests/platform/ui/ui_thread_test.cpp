// The hand-over from worker threads to the window's thread.
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <optional>
#include <thread>

#include "platform/ui/ui_thread.h"
#include "tests/support/ui_test_helpers.h"

namespace pylondex {

class UiThreadTest : public QObject {
  Q_OBJECT

 private slots:
  void PostedJobsRunLaterOnTheWindowsThread() {
    // The scope opens the hand-over for this test; once it is closed, posts are refused.
    UiHandOverScope scope;
    std::atomic<QThread*> ranOn{nullptr};
    std::thread worker([&] { PostToUiThread([&] { ranOn = QThread::currentThread(); }); });
    // The job is only queued, and this thread has processed no events yet, so ranOn is still null
    // after the join.
    worker.join();
    QCOMPARE(ranOn.load(), nullptr);  // not before the window's thread takes it
    // QTRY_COMPARE spins the event loop, which runs the queued job on the application's thread.
    QTRY_COMPARE(ranOn.load(), QApplication::instance()->thread());
  }

  void RunWaitsForTheJobAndRunsAtOnceOnTheWindowsThread() {
    UiHandOverScope scope;
    std::atomic<bool> answered{false};
    bool jobRanOnUiThread = false;
    std::thread worker([&] {
      answered = RunOnUiThread([&] { jobRanOnUiThread = OnUiThread(); });
    });
    // The worker is blocked in RunOnUiThread until its job runs, and only this event processing
    // runs it; joining first would never return.
    QTRY_VERIFY(answered.load());
    worker.join();
    QVERIFY(jobRanOnUiThread);

    int calls = 0;
    // On the window's thread the job runs in place, so calls is already 1 with no events
    // processed.
    QVERIFY(RunOnUiThread([&] { ++calls; }));  // on the window's thread: no queue, no wait
    QCOMPARE(calls, 1);
  }

  void ClosingLetsAWaitingWorkerGoAndDropsItsJob() {
    std::optional<UiHandOverScope> scope(std::in_place);
    // State 3 would mean the job ran and the wait answered true.
    std::atomic<int> state{0};  // 1: waiting, 2: let go
    bool jobRan = false;
    std::thread worker([&] {
      state = 1;
      const bool ran = RunOnUiThread([&] { jobRan = true; });
      state = ran ? 3 : 2;
    });
    while (state.load() != 1) std::this_thread::yield();
    // The sleep gives the worker time to enter its wait while its job sits unprocessed in the
    // queue.
    QThread::msleep(20);  // the worker now waits; this thread takes no events meanwhile
    // Closing the hand-over releases the waiting worker with false, and the following
    // processEvents shows that its queued job never runs.
    scope.reset();
    worker.join();
    QCOMPARE(state.load(), 2);
    QCoreApplication::processEvents();
    QVERIFY(!jobRan);

    // Nothing reaches the windows while the hand-over is closed.
    bool posted = false;
    QVERIFY(!PostToUiThread([&] { posted = true; }));
    QTest::qWait(20);
    QVERIFY(!posted);
  }

  void MessageBoxFromAWorkerAnswersTheButtonPressed() {
    UiHandOverScope scope;
    std::atomic<int> answer{-1};
    std::thread worker([&] {
      answer = ShowMessage(nullptr, QStringLiteral("one\r\ntwo"), QMessageBox::Question,
                           QMessageBox::Ok | QMessageBox::Cancel);
    });
    // AnswerMessageBox presses the button and returns the box's text, and the "\r\n" shows up as
    // "\n".
    QCOMPARE(testing::AnswerMessageBox(QMessageBox::Cancel), QStringLiteral("one\ntwo"));
    worker.join();
    QCOMPARE(answer.load(), static_cast<int>(QMessageBox::Cancel));
  }

  void ClosingTakesAWorkersMessageBoxAwayAndAnswersForIt() {
    std::optional<UiHandOverScope> scope(std::in_place);
    std::atomic<int> answer{-1};
    std::thread worker([&] {
      // The last argument is the answer reported when closing takes the box away.
      answer = ShowMessage(nullptr, QStringLiteral("busy"), QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Abort);
    });
    QVERIFY(testing::WaitForMessageBox());
    scope.reset();
    worker.join();
    QCOMPARE(answer.load(), static_cast<int>(QMessageBox::Abort));
    QVERIFY(!testing::WaitForMessageBox(50));
  }

  void AnOpenedMessageReportsItsAnswerLater() {
    UiHandOverScope scope;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    OpenMessage(nullptr, QStringLiteral("sure?"), QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel,
                [&](QMessageBox::StandardButton button) { answer = button; });
    // OpenMessage returns at once; the callback sets answer only when a button is pressed.
    QCOMPARE(answer, QMessageBox::NoButton);  // returned before any answer
    QCOMPARE(testing::AnswerMessageBox(QMessageBox::Ok), QStringLiteral("sure?"));
    QCOMPARE(answer, QMessageBox::Ok);
  }

  void ANameThatLooksLikeMarkupShowsAsItIs() {
    UiHandOverScope scope;
    const QString name = QStringLiteral("<b>x</b>.exe <a href=\"y\">y</a>");
    // The label a message box shows its text in: plain text, the name as it is.
    auto shownAsPlainText = [&](QMessageBox* box) {
      // "qt_msgbox_label" is the object name of the label QMessageBox shows its text in.
      const QLabel* label = box ? box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")) : nullptr;
      return label && label->textFormat() == Qt::PlainText && label->text() == name;
    };
    OpenMessage(nullptr, name);
    QVERIFY(shownAsPlainText(testing::WaitForMessageBox()));
    QCOMPARE(testing::AnswerMessageBox(), name);

    // The same plain-text check is repeated for a box that a worker opens through ShowMessage.
    std::thread worker([&] { ShowMessage(nullptr, name); });
    const bool fromWorker = shownAsPlainText(testing::WaitForMessageBox());
    testing::AnswerMessageBox();
    worker.join();
    QVERIFY(fromWorker);
  }

  void AnInnerScopeLeavesTheHandOverOpen() {
    UiHandOverScope outer;
    { UiHandOverScope inner; }
    bool ran = false;
    QVERIFY(PostToUiThread([&] { ran = true; }));
    QTRY_VERIFY(ran);
  }
};

}  // namespace pylondex

QTEST_MAIN(pylondex::UiThreadTest)
#include "ui_thread_test.moc"
