// The scan page in the real main window, on fixture drives: a scan of infected and clean sticks
// with its animation, statuses and colours; no drive; drives busy with another task; Stop in a
// large walk; Delete and Delete all, a failure, and a stick back at another place; the tray's scan command; the vaccination
// button; accessible names.
#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>

#include "app/main_window.h"
#include "app/notify_scan.h"
#include "detect/ui/scan_page.h"
#include "detect/ui/threat_view.h"
#include "platform/ui/my_button.h"
#include "protect/ui/vaccine_dialog.h"
#include "res/image_ids.h"
#include "res/page_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/tray_commands.h"
#include "res/ui/look.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/quiet_window.h"
#include "tests/support/temp_home.h"
#include "tests/support/threat_row_looks.h"
#include "tests/support/ui_test_helpers.h"
#include "tests/support/usb_fixture.h"

namespace pylondex {

using namespace std::chrono_literals;

namespace {

using testing::Look;
using testing::RowLook;

// The state text and icon expected of every row a scan finds; a failed deletion keeps this icon
// but changes the text to the delete-failed one.
const RowLook kSuspicious = Look(text::kSuspicious, image::kSuspiciousRow);

}  // namespace

// Qt Test runs init before each test slot and cleanup after it, so every test gets a fresh
// temporary home, fixture file system and USB service, and builds its own window through
// MakeWindow or ScannedWindow.
class ScanPageTest : public QObject {
  Q_OBJECT

 private:
  // The real program's window and pages; no examination of arriving sticks, no quit watch.
  std::unique_ptr<CPylondexDlg> MakeWindow(std::chrono::milliseconds settle = 100ms) {
    // The report file is placed under the temporary home, so a window built here writes only
    // inside it.
    MainWindowSetup setup = testing::QuietWindowSetup(home_->Home() + QStringLiteral("/Pylondex.html"));
    // With no examination, only the scans a test starts touch the sticks; the busy test takes the
    // examination lock by hand instead.
    setup.examination = {};
    // The window shares the test's USB service, so spies and pauses connected to usb_, and its
    // ExaminationLock, act on the page's own scans.
    setup.usb = usb_;
    auto window = std::make_unique<CPylondexDlg>(std::move(setup));
    // The settle time is the wait the page keeps after a walk before its status settles; the 100
    // ms default keeps most tests short, and longer values let a test see a scan that is still
    // running.
    Scan(*window).SetSettleTime(settle);
    return window;
  }
  // Relies on the page registered under page::kScan being a CScanChildDlg; the cast result is
  // dereferenced without a check.
  static CScanChildDlg& Scan(CPylondexDlg& window) { return *qobject_cast<CScanChildDlg*>(window.Page(page::kScan)); }
  // A stick in the drive list, with `hidden` and `visible` files (paths below its root).
  QString Stick(const QString& label, const QStringList& hidden, const QStringList& visible = {}) {
    // Each call makes a new volume in the fixture system, so two calls give two distinct roots.
    const QString root = system_->AddVolume(label);
    for (const QString& file : hidden) {
      // A file that can't be written or marked hidden makes the helper return an empty string,
      // which callers check with isEmpty before going on.
      if (!testing::WriteFile(root + QLatin1Char('/') + file, "MZ") || !testing::SetHidden(root + QLatin1Char('/') + file))
        return {};
    }
    for (const QString& file : visible) {
      if (!testing::WriteFile(root + QLatin1Char('/') + file, "MZ")) return {};
    }
    // Registers the new root with the USB service under the drive letter LetterOf finds for it, so
    // the page's drive list includes it.
    usb_->AddDrives(QString(testing::FixtureSystem::LetterOf(root, usb_->Drives())));
    return root;
  }
  // Waits for the page's scan or deletion to end: its buttons usable again.
  static bool Ended(CScanChildDlg& page) {
    // All four conditions must hold at the same time; events keep being processed during the wait,
    // and after 20 s it returns false so QVERIFY fails instead of hanging.
    return QTest::qWaitFor([&] { return page.ScanButton()->isEnabled() && page.DeleteButton()->isEnabled() &&
                                        page.DeleteAllButton()->isEnabled() && !page.IsScanning(); },
                           20000);
  }
  // A snapshot rather than a wait: true only while the three action buttons are greyed and Stop
  // alone stays usable.
  static bool Busy(CScanChildDlg& page) {
    return !page.ScanButton()->isEnabled() && !page.DeleteButton()->isEnabled() &&
           !page.DeleteAllButton()->isEnabled() && page.StopButton()->isEnabled();
  }
  static int RowOf(CScanChildDlg& page, const QString& path) { return testing::RowOf(page.Rows(), path); }
  static RowLook LookOf(CScanChildDlg& page, const QString& path) { return testing::LookOf(page.Rows(), path); }
  // In sorted order: the order of the drives' listings is their file systems' own.
  static QStringList Paths(CScanChildDlg& page) {
    QStringList paths = testing::Paths(page.Rows());
    paths.sort();
    return paths;
  }
  // The status as shown, and as a screen reader says it.
  static bool StatusIs(CScanChildDlg& page, int textId, const QColor& colour) {
    // The accessible interface can be null, so it is checked before its name is read.
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(page.Status());
    // The screen reader's name is compared with the trimmed text, so the label may carry
    // surrounding whitespace that the spoken name drops.
    return page.StatusText() == LoadString(textId) && page.StatusColour() == colour && status &&
           status->text(QAccessible::Name) == LoadString(textId).trimmed();
  }
  QStringList QuarantineNames() const {
    // Hidden files count too; sorting makes the comparisons independent of the directory's listing
    // order.
    QStringList names = QDir(home_->DataHome() + QStringLiteral("/Morvelhaven Lab/Pylondex/quarantine/"))
                            .entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
  }

  // Each of these is rebuilt in init and released in cleanup, so no state carries over between
  // tests.
  std::unique_ptr<testing::TempHome> home_;
  std::unique_ptr<testing::FixtureSystem> system_;
  // Shared because the window keeps its own copy through the setup, while the tests also spy on it
  // and take its lock.
  std::shared_ptr<UsbService> usb_;

 private slots:
  void init() {
    home_ = std::make_unique<testing::TempHome>();
    system_ = std::make_unique<testing::FixtureSystem>();
    usb_ = testing::MakeUsbService(*system_);
  }
  void cleanup() {
    // Released in reverse order of creation: the service was made from *system_, and the volumes
    // live under the temporary home; each test's window is a local already gone by now.
    usb_.reset();
    system_.reset();
    home_.reset();
  }

  // Two sticks with hidden and visible files: hidden run.exe and x.cmd, visible tool.vbs and
  // hidden go.bat are expected, while visible.exe, Desktop.lnk and photo.jpg are not.
  void AScanListsTheThreatsOfEveryStickWhileTheAnimationPlays() {
    const QString first = Stick(QStringLiteral("FIRST"), {QStringLiteral("a/b/c/run.exe"), QStringLiteral("x.cmd")},
                                {QStringLiteral("a/b/c/visible.exe"), QStringLiteral("a/tool.vbs"), QStringLiteral("Desktop.lnk")});
    const QString second = Stick(QStringLiteral("SECOND"), {QStringLiteral("deep/er/go.bat")}, {QStringLiteral("photo.jpg")});
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    // A 1200 ms settle keeps the status and animation going past the 900 ms sampling loop below.
    auto window = MakeWindow(1200ms);
    CScanChildDlg& page = Scan(*window);
    QCOMPARE(page.StatusText(), QString());  // empty until the first scan
    QCOMPARE(page.Status()->accessibleName(), LoadString(text::kScanStatusName));
    QVERIFY(!page.AnimationPlaying());

    QTest::mouseClick(page.ScanButton(), Qt::LeftButton);
    QVERIFY(Busy(page));  // greyed at the click; Stop stays usable
    QVERIFY(page.IsScanning());
    QVERIFY(page.AnimationPlaying());
    // QTRY because the status may only change once the event loop has run.
    QTRY_VERIFY(StatusIs(page, text::kScanInProgress, look::kCaptionGreen));

    // One frame every 200 ms, the four in turn, while the walk runs and during the wait after it.
    std::vector<int> frames;
    // A frame is recorded only when it differs from the last one; 900 ms at 200 ms a frame gives
    // about five values, and the 4 to 7 bounds allow for timer jitter.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 900) {
      if (frames.empty() || frames.back() != page.AnimationFrame()) frames.push_back(page.AnimationFrame());
      QTest::qWait(20);
    }
    QVERIFY2(frames.size() >= 4 && frames.size() <= 7, qPrintable(QString::number(frames.size())));
    for (size_t i = 1; i < frames.size(); ++i) {
      // Finds the previous frame's index in kScanFrames; the next must be its successor modulo 4,
      // so after index 3 comes index 0.
      const int previous = static_cast<int>(std::find(std::begin(image::kScanFrames), std::end(image::kScanFrames), frames[i - 1]) -
                                            std::begin(image::kScanFrames));
      QCOMPARE(frames[i], image::kScanFrames[(previous + 1) % 4]);
    }
    QVERIFY(StatusIs(page, text::kScanInProgress, look::kCaptionGreen));  // the wait isn't over yet

    QVERIFY(Ended(page));
    QVERIFY(StatusIs(page, text::kThreatsDetected, look::kThreatRed));
    QVERIFY(!page.AnimationPlaying());
    // Written in the sorted order Paths returns, so QCOMPARE can check the whole list at once.
    const QStringList expected{first + QStringLiteral("/a/b/c/run.exe"), first + QStringLiteral("/a/tool.vbs"),
                               first + QStringLiteral("/x.cmd"), second + QStringLiteral("/deep/er/go.bat")};
    QCOMPARE(Paths(page), expected);
    for (const QString& path : expected) QCOMPARE(LookOf(page, path), kSuspicious);

    // The view shows each path as one left-to-right run, under the page's own column headers.
    const QAbstractItemModel* shown = page.View()->model();
    // The model gives row 0's path wrapped by IsolateLtr, matching the first entry of the page's
    // own rows.
    QCOMPARE(shown->index(0, 0).data().toString(), IsolateLtr(page.Rows().At(0).path));
    QVERIFY(!shown->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(shown->headerData(0, Qt::Horizontal).toString(), LoadString(text::kScanThreatColumn));
    QCOMPARE(shown->headerData(1, Qt::Horizontal).toString(), LoadString(text::kScanStateColumn));
    // A scan that finds threats shows no message box.
    QVERIFY(!testing::WaitForMessageBox(100));
  }

  void ACleanStickReplacesTheRowsWithNoThreats() {
    const QString stick = Stick(QStringLiteral("STICK"), {QStringLiteral("run.exe")});
    auto window = MakeWindow();
    CScanChildDlg& page = Scan(*window);
    page.StartScan();
    QVERIFY(Ended(page));
    // The single hidden run.exe is the only row.
    QCOMPARE(page.Rows().rowCount(), 1);

    // With the threat removed and only a visible .exe added, which the first test shows is not
    // listed, the second scan must drop the old row.
    QVERIFY(QFile::remove(stick + QStringLiteral("/run.exe")));
    QVERIFY(testing::WriteFile(stick + QStringLiteral("/sub/visible.exe"), "MZ"));
    page.StartScan();
    QVERIFY(Ended(page));
    QCOMPARE(page.Rows().rowCount(), 0);
    QVERIFY(StatusIs(page, text::kNoThreatsDetected, look::kCaptionGreen));
  }

  void WithoutADriveTheMessageSaysSoAndTheRowsStay() {
    const QString stick = Stick(QStringLiteral("STICK"), {}, {QStringLiteral("tool.vbs")});
    auto window = MakeWindow();
    CScanChildDlg& page = Scan(*window);
    page.StartScan();
    QVERIFY(Ended(page));
    QCOMPARE(Paths(page), QStringList{stick + QStringLiteral("/tool.vbs")});

    // With the volume gone, Scan gives a message instead of starting, and the previous scan's rows
    // and status stay.
    system_->RemoveVolume(stick);
    QTest::mouseClick(page.ScanButton(), Qt::LeftButton);
    // The dismissed box's text must be the no-USB-drive message.
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kNoUsbDrive));
    QVERIFY(!page.IsScanning() && !page.AnimationPlaying());
    QVERIFY(page.ScanButton()->isEnabled());
    QCOMPARE(Paths(page), QStringList{stick + QStringLiteral("/tool.vbs")});
    QVERIFY(StatusIs(page, text::kThreatsDetected, look::kThreatRed));
  }

  // While another task holds the examination lock, Scan and Delete all each answer with the busy
  // message and don't wait for the lock.
  void DrivesBusyWithAnotherTaskGiveTheBusyMessage() {
    const QString stick = Stick(QStringLiteral("STICK"), {}, {QStringLiteral("tool.vbs")});
    auto window = MakeWindow();
    CScanChildDlg& page = Scan(*window);
    page.StartScan();
    QVERIFY(Ended(page));
    {
      // Held as the shield's examination would hold it.
      std::unique_lock held(usb_->ExaminationLock());
      QTest::mouseClick(page.ScanButton(), Qt::LeftButton);
      QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kScanDrivesBusy));
      // The page is usable again straight after the message, with the lock still held.
      QVERIFY(Ended(page));
      QVERIFY(!page.AnimationPlaying());
      QCOMPARE(Paths(page), QStringList{stick + QStringLiteral("/tool.vbs")});

      QTest::mouseClick(page.DeleteAllButton(), Qt::LeftButton);
      QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kScanDrivesBusy));
      QVERIFY(Ended(page));
      QCOMPARE(LookOf(page, stick + QStringLiteral("/tool.vbs")), kSuspicious);
      // The refused Delete all leaves both the row and the file untouched.
      QVERIFY(QFile::exists(stick + QStringLiteral("/tool.vbs")));
    }
    // With the lock released at the end of the scope, the status from the earlier scan still
    // stands.
    QVERIFY(StatusIs(page, text::kThreatsDetected, look::kThreatRed));
  }

  void StopEndsALargeWalkAndTheStatusStillSettles() {
    QStringList threats;
    // 30 folders of 100 files make 3000 visible threats.
    for (int folder = 0; folder < 30; ++folder) {
      for (int file = 0; file < 100; ++file) threats.append(QStringLiteral("f%1/t%2.vbs").arg(folder).arg(file));
    }
    QVERIFY(!Stick(QStringLiteral("LARGE"), {}, threats).isEmpty());
    auto window = MakeWindow(600ms);
    CScanChildDlg& page = Scan(*window);
    // Counts rowsInserted signals, one per batch handed to the model.
    QSignalSpy inserted(&page.Rows(), &QAbstractItemModel::rowsInserted);
    // The walk waits after its first batch until Stop has been clicked, however fast the disk.
    std::mutex pauseMutex;
    std::condition_variable pauseChanged;
    bool stopClicked = false;
    // DirectConnection runs the lambda in the thread that emits ScanFoundFiles, so the worker
    // blocks after its first batch until stopClicked is set, for at most 20 s; later batches pass
    // at once.
    const QMetaObject::Connection pause = connect(
        usb_.get(), &UsbService::ScanFoundFiles, usb_.get(),
        [&] {
          std::unique_lock lock(pauseMutex);
          pauseChanged.wait_for(lock, 20s, [&] { return stopClicked; });
        },
        Qt::DirectConnection);
    page.StartScan();
    // At least one batch has reached the model before Stop is clicked.
    QTRY_VERIFY(page.Rows().rowCount() > 0);
    QTest::mouseClick(page.StopButton(), Qt::LeftButton);
    {
      // The flag is set under the mutex so the waiting worker sees it, and the notify follows once
      // the lock is released.
      std::lock_guard lock(pauseMutex);
      stopClicked = true;
    }
    pauseChanged.notify_all();
    // Stop acts on the page at once, while the buttons stay busy until the worker returns.
    QVERIFY(!page.IsScanning());
    QVERIFY(!page.AnimationPlaying());
    // The worker finishes its own steps: the status settles once the wait is over.
    QVERIFY(StatusIs(page, text::kScanInProgress, look::kCaptionGreen));
    QVERIFY(Busy(page));
    QVERIFY(Ended(page));
    QVERIFY(StatusIs(page, text::kThreatsDetected, look::kThreatRed));
    const int found = page.Rows().rowCount();
    // Fewer than 1500 rows shows the walk was cut short.
    QVERIFY2(found < threats.size() / 2, qPrintable(QString::number(found)));
    // Rows came in batches, not one hand-over each.
    QVERIFY2(inserted.count() * 20 <= found, qPrintable(QString::number(inserted.count())));
    // Disconnected so this pause doesn't hold the next scan.
    disconnect(pause);

    // Stopped before anything was found: no threats. The worker is held at the start of its walk
    // until Stop has been clicked, however soon it gets going.
    QVERIFY(Ended(page));
    bool stopped = false;
    // Holds the worker as soon as ScanStarted is emitted, so StopScan, called right after
    // StartScan, lands before the walk finds anything.
    const QMetaObject::Connection hold = connect(
        usb_.get(), &UsbService::ScanStarted, usb_.get(),
        [&] {
          std::unique_lock lock(pauseMutex);
          pauseChanged.wait_for(lock, 20s, [&] { return stopped; });
        },
        Qt::DirectConnection);
    page.StartScan();
    page.StopScan();
    {
      std::lock_guard lock(pauseMutex);
      stopped = true;
    }
    pauseChanged.notify_all();
    QVERIFY(Ended(page));
    disconnect(hold);
    // The earlier rows are gone and none were found, so the status reads no threats.
    QCOMPARE(page.Rows().rowCount(), 0);
    QVERIFY(StatusIs(page, text::kNoThreatsDetected, look::kCaptionGreen));
  }

  // 50 folders of 1000 empty files make 50,000 threats.
  void FiftyThousandThreatsArriveInBatchesWhileTheWindowKeepsResponding() {
    constexpr int kFolders = 50;
    constexpr int kEach = 1000;
    const QString stick = Stick(QStringLiteral("CROWDED"), {});
    QVERIFY(!stick.isEmpty());
    for (int folder = 0; folder < kFolders; ++folder) {
      // Created with mkdir and open directly, giving empty files without going through WriteFile;
      // every mkdir must succeed.
      const QByteArray path = QFile::encodeName(stick) + "/f" + QByteArray::number(folder);
      QVERIFY(::mkdir(path.constData(), 0755) == 0);
      for (int file = 0; file < kEach; ++file)
        ::close(::open((path + "/t" + QByteArray::number(file) + ".vbs").constData(), O_CREAT | O_WRONLY, 0644));
    }
    auto window = MakeWindow();
    CScanChildDlg& page = Scan(*window);
    QSignalSpy inserted(&page.Rows(), &QAbstractItemModel::rowsInserted);
    // The window's own timer keeps ticking while the rows pour in.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticks;
    // A 10 ms timer on the main thread; longestGap keeps the longest interval between ticks, so a
    // blocked event loop shows as a long gap.
    connect(&ticks, &QTimer::timeout, this, [&] {
      longestGap = std::max(longestGap, sinceTick.restart());
    });
    page.StartScan();
    sinceTick.start();
    ticks.start(10);
    QVERIFY(Ended(page));
    ticks.stop();
    QCOMPARE(page.Rows().rowCount(), kFolders * kEach);
    // At most 1000 signals means an average of at least 50 rows per batch.
    QVERIFY2(inserted.count() <= kFolders * kEach / 50, qPrintable(QString::number(inserted.count())));
    // The event loop never stalled for a second or more during the scan.
    QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
    QVERIFY(StatusIs(page, text::kThreatsDetected, look::kThreatRed));
  }

  // The window up on the scan page after a scan of the sticks attached now.
  std::unique_ptr<CPylondexDlg> ScannedWindow() {
    auto window = MakeWindow();
    window->ShowMainWindow();
    window->ShowPage(page::kScan);
    CScanChildDlg& page = Scan(*window);
    page.StartScan();
    if (!Ended(page)) return nullptr;
    return window;
  }

  void DeleteAndDeleteAllMarkEachRowDeleted() {
    const QString stick = Stick(QStringLiteral("STICK"), {QStringLiteral("a/run.exe")},
                                {QStringLiteral("b/tool.vbs"), QStringLiteral("c/other.vbs")});
    const QString run = stick + QStringLiteral("/a/run.exe");
    const QString tool = stick + QStringLiteral("/b/tool.vbs");
    const QString other = stick + QStringLiteral("/c/other.vbs");
    auto window = ScannedWindow();
    QVERIFY(window);
    CScanChildDlg& page = Scan(*window);
    QCOMPARE(page.Rows().rowCount(), 3);

    // Nothing selected: nothing deleted, no message.
    QTest::mouseClick(page.DeleteButton(), Qt::LeftButton);
    QVERIFY(Ended(page));
    QVERIFY(!testing::WaitForMessageBox(200));
    QVERIFY(QFile::exists(run) && QFile::exists(tool) && QFile::exists(other));

    // The selected row alone; the status stays while threats remain.
    page.View()->SelectRow(RowOf(page, tool));
    QTest::mouseClick(page.DeleteButton(), Qt::LeftButton);
    // Deletion runs in the background, so the page is busy right after the click.
    QVERIFY(Busy(page));
    QVERIFY(Ended(page));
    QCOMPARE(LookOf(page, tool), Look(text::kScanDeleted, image::kDeletedRow));
    QCOMPARE(LookOf(page, run), kSuspicious);
    QVERIFY(!QFile::exists(tool) && QFile::exists(run) && QFile::exists(other));
    QVERIFY(StatusIs(page, text::kThreatsDetected, look::kThreatRed));

    // Every row: all read deleted, no message, and the status says every threat is gone.
    QTest::mouseClick(page.DeleteAllButton(), Qt::LeftButton);
    QVERIFY(Ended(page));
    QVERIFY(!testing::WaitForMessageBox(200));
    for (const QString& path : {run, tool, other}) {
      QCOMPARE(LookOf(page, path), Look(text::kScanDeleted, image::kDeletedRow));
      QVERIFY(!QFile::exists(path));
    }
    QVERIFY(StatusIs(page, text::kAllThreatsDeleted, look::kCaptionGreen));
    // Each deleted file ends up in the quarantine under its file name with .qua appended.
    QCOMPARE(QuarantineNames(), (QStringList{QStringLiteral("other.vbs.qua"), QStringLiteral("run.exe.qua"),
                                             QStringLiteral("tool.vbs.qua")}));
  }

  void AnUndeletableFileFailsItsRowWithOneMessage() {
    const QString stick = Stick(QStringLiteral("STICK"), {QStringLiteral("a/run.exe")}, {QStringLiteral("c/stuck.vbs")});
    const QString run = stick + QStringLiteral("/a/run.exe");
    const QString stuck = stick + QStringLiteral("/c/stuck.vbs");
    // The file stays immutable while this helper lives; the test is skipped where the attribute
    // can't be set.
    auto immutable = std::make_unique<testing::Immutable>(stuck);
    if (!immutable->IsSet()) QSKIP("this file system or user can't make a file immutable (chattr +i)");
    auto window = ScannedWindow();
    QVERIFY(window);
    CScanChildDlg& page = Scan(*window);
    QCOMPARE(page.Rows().rowCount(), 2);

    // One failing: it reads "delete failed" and keeps its icon; one message; the status stays.
    QTest::mouseClick(page.DeleteAllButton(), Qt::LeftButton);
    QVERIFY(Busy(page));
    // The one failure gives the maybe-read-only message.
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kMaybeReadOnly));
    QVERIFY(Ended(page));
    QCOMPARE(LookOf(page, run), Look(text::kScanDeleted, image::kDeletedRow));
    QCOMPARE(LookOf(page, stuck), Look(text::kScanDeleteFailed, image::kSuspiciousRow));
    QVERIFY(!QFile::exists(run) && QFile::exists(stuck));
    QVERIFY(StatusIs(page, text::kThreatsDetected, look::kThreatRed));
    QVERIFY(!testing::WaitForMessageBox(200));  // once only

    // Once it can go, deleting the selected row leaves every row deleted.
    immutable.reset();
    page.View()->SelectRow(RowOf(page, stuck));
    QTest::mouseClick(page.DeleteButton(), Qt::LeftButton);
    QVERIFY(Ended(page));
    QCOMPARE(LookOf(page, stuck), Look(text::kScanDeleted, image::kDeletedRow));
    QVERIFY(StatusIs(page, text::kAllThreatsDeleted, look::kCaptionGreen));
    QVERIFY(!testing::WaitForMessageBox(200));
    // Both deleted files are in the quarantine, named as before.
    QCOMPARE(QuarantineNames(), (QStringList{QStringLiteral("run.exe.qua"), QStringLiteral("stuck.vbs.qua")}));
  }

  void ARowOfAStickBackAtAnotherPlaceDoesNotReadDeleted() {
    const QString stick = Stick(QStringLiteral("STICK"), {}, {QStringLiteral("tool.vbs")});
    auto window = ScannedWindow();
    QVERIFY(window);
    CScanChildDlg& page = Scan(*window);
    QCOMPARE(page.Rows().rowCount(), 1);

    // Pulled out and plugged in again: mounted at another place, the threat still on it.
    system_->RemoveVolume(stick);
    const QString again = Stick(QStringLiteral("STICK2"), {}, {QStringLiteral("tool.vbs")});
    QTest::mouseClick(page.DeleteAllButton(), Qt::LeftButton);
    // Deleting the old path fails with the read-only message; the file at the new place stays and
    // nothing goes to the quarantine.
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kMaybeReadOnly));
    QVERIFY(Ended(page));
    QCOMPARE(LookOf(page, stick + QStringLiteral("/tool.vbs")), Look(text::kScanDeleteFailed, image::kSuspiciousRow));
    QVERIFY(StatusIs(page, text::kThreatsDetected, look::kThreatRed));
    QVERIFY(QFile::exists(again + QStringLiteral("/tool.vbs")));
    QVERIFY(QuarantineNames().isEmpty());
  }

  void TheTrayScanCommandBringsTheWindowUpOnThePageAndScansOnce() {
    const QString stick = Stick(QStringLiteral("STICK"), {}, {QStringLiteral("tool.vbs")});
    // The 800 ms settle keeps the scan running when the second tray command comes in.
    auto window = MakeWindow(800ms);
    CScanChildDlg& page = Scan(*window);
    // Counts worker starts, so a second scan would show as a second signal.
    QSignalSpy scans(usb_.get(), &UsbService::ScanStarted);
    // The window starts hidden, so showing it is part of what the tray command does.
    QVERIFY(!window->isVisible());
    window->RunTrayCommand(tray::kScan);
    QVERIFY(window->isVisible());
    QCOMPARE(window->VisiblePage(), page::kScan);
    QVERIFY(page.IsScanning() && page.AnimationPlaying());
    QTRY_COMPARE(page.Rows().rowCount(), 1);

    // Again while the scan runs: nothing more.
    window->RunTrayCommand(tray::kScan);
    QVERIFY(!testing::WaitForMessageBox(100));
    QVERIFY(Ended(page));
    QCOMPARE(scans.count(), 1);
    QCOMPARE(Paths(page), QStringList{stick + QStringLiteral("/tool.vbs")});
  }

  void TheVaccinationButtonAsksForTheDialog() {
    auto window = MakeWindow();
    window->ShowMainWindow();
    window->ShowPage(page::kScan);
    CScanChildDlg& page = Scan(*window);
    QSignalSpy requested(&page, &CScanChildDlg::VaccinationRequested);
    QTest::mouseClick(page.VaccinationButton(), Qt::LeftButton);
    // The click emits the request once; the dialog then appears under the window, which QTRY waits
    // for.
    QCOMPARE(requested.count(), 1);
    QCOMPARE(page.VaccinationButton()->text(), LoadString(text::kVaccinationButtonTitle));
    QCOMPARE(page.VaccinationButton()->Description(), LoadString(text::kVaccinationButtonDescription));
    QTRY_COMPARE(window->findChildren<CUSBVaccineDlg*>().size(), 1);
  }

  void AnAutorunFileThatVaccinationMeetsGoesToTheQuarantine() {
    const QString stick = Stick(QStringLiteral("STICK"), {});
    // An autorun file on the stick's root, with CRLF line ends.
    QVERIFY(testing::WriteFile(stick + QStringLiteral("/autorun.inf"), "[autorun]\r\nopen=run.exe\r\n"));
    auto window = MakeWindow();
    window->ShowMainWindow();
    window->ShowPage(page::kScan);
    QTest::mouseClick(Scan(*window).VaccinationButton(), Qt::LeftButton);
    QTRY_COMPARE(window->findChildren<CUSBVaccineDlg*>().size(), 1);
    CUSBVaccineDlg* dialog = window->findChildren<CUSBVaccineDlg*>().first();
    QTest::mouseClick(dialog->VaccinateUsbButton(), Qt::LeftButton);
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kUsbVaccineDone));
    // After vaccination AUTORUN.INF is a directory, and the original file is in the quarantine as
    // autorun.inf.qua.
    QVERIFY(QFileInfo(stick + QStringLiteral("/AUTORUN.INF")).isDir());
    QCOMPARE(QuarantineNames(), QStringList{QStringLiteral("autorun.inf.qua")});
    // Closes the dialog before the window is destroyed.
    dialog->reject();
  }

  void EveryControlHasAnAccessibleName() {
    auto window = MakeWindow();
    CScanChildDlg& page = Scan(*window);
    // A set, so the loop below can skip these widgets and their direct children.
    const std::set<QWidget*> named{page.Header(), page.Animation(), page.Status(), page.View(),
                                   page.ScanButton(), page.StopButton(), page.DeleteButton(),
                                   page.DeleteAllButton(), page.VaccinationButton()};
    // Trimmed, so a name of only whitespace fails; the object name identifies the failing widget.
    for (QWidget* widget : named) QVERIFY2(!widget->accessibleName().trimmed().isEmpty(), qPrintable(widget->objectName()));
    // Nothing a user can reach by keyboard or pointer is left out.
    for (QWidget* widget : page.findChildren<QWidget*>()) {
      // Only widgets that can take focus and are visible within the page are checked, beyond those
      // named above.
      if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(&page) || named.count(widget)) continue;
      if (named.count(widget->parentWidget())) continue;  // the view's own viewport and headers
      QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName() + widget->metaObject()->className()));
    }
  }
};

}  // namespace pylondex

// The class is declared in this .cpp file with Q_OBJECT, so the moc output is included here for
// its slots to be found.
QTEST_MAIN(pylondex::ScanPageTest)
#include "scan_page_test.moc"
