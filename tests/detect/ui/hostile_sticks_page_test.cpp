// Hostile sticks as the user meets them: the real window's shield and scan pages over sticks that
// are tmpfs mounts of their own (plain folders where mounts are refused). A read-only stick, a
// full quarantine disk, a FIFO for an autorun file, a threat too deep to reach by its path and a
// stick pulled out during the scan: every run ends, and the rows and the message say what happened.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "app/examination_thread.h"
#include "app/main_window.h"
#include "app/notify_scan.h"
#include "app/top_bar.h"
#include "detect/ui/scan_page.h"
#include "detect/ui/shield_page.h"
#include "detect/ui/threat_view.h"
#include "platform/files/native_path.h"
#include "quarantine/store.h"
#include "res/image_ids.h"
#include "res/page_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hostile_stick.h"
#include "tests/support/quiet_window.h"
#include "tests/support/temp_home.h"
#include "tests/support/threat_row_looks.h"
#include "tests/support/ui_test_helpers.h"
#include "tests/support/usb_fixture.h"

namespace pylondex {

using namespace std::chrono_literals;

namespace {

using testing::HostileStick;
using testing::Look;
using testing::RowLook;

// Each look pairs the text a row shows with its image. Risky and failed share an image and differ
// only in text, so a test must compare both.
const RowLook kRisky = Look(text::kRisky, image::kRiskyRow);
const RowLook kFailed = Look(text::kDeleteFailed, image::kRiskyRow);
const RowLook kSuspicious = Look(text::kSuspicious, image::kSuspiciousRow);
const RowLook kScanDeleted = Look(text::kScanDeleted, image::kDeletedRow);
const RowLook kScanFailed = Look(text::kScanDeleteFailed, image::kSuspiciousRow);

}  // namespace

// A Qt Test object: init and cleanup run around each private slot, giving each test a new home,
// fixture system and USB service.
class HostileSticksPageTest : public QObject {
  Q_OBJECT

 private:
  // The real program's window and pages, examining the sticks that arrive.
  std::unique_ptr<CPylondexDlg> MakeWindow() {
    MainWindowSetup setup = testing::QuietWindowSetup(home_->Home() + QStringLiteral("/Pylondex.html"));
    // The real examination runs, and the counter is raised after it, so StartAndExamine can tell
    // when one has finished.
    setup.examination = [this](CPylondexDlg& window) {
      RunExamination(window);
      ++examinations_;
    };
    setup.usb = usb_;
    auto window = std::make_unique<CPylondexDlg>(std::move(setup));
    // The popup is kept long and the scan's settle time short, so neither times out in the middle
    // of a test.
    window->Popup().SetHideInterval(10s);
    Scan(*window).SetSettleTime(10ms);
    return window;
  }
  static CShieldChildDlg& Shield(CPylondexDlg& window) { return *qobject_cast<CShieldChildDlg*>(window.Page(page::kShield)); }
  static CScanChildDlg& Scan(CPylondexDlg& window) { return *qobject_cast<CScanChildDlg*>(window.Page(page::kScan)); }
  // Starts the window and waits for the examination of the sticks present now.
  bool StartAndExamine(CPylondexDlg& window) {
    // The counter is read before Start, so only an examination that begins afterwards ends the
    // wait. It waits for that and for no worker to be running, up to 60 s; it returns false on
    // timeout.
    const int before = examinations_;
    window.Start();
    return QTest::qWaitFor([&] { return examinations_ > before && window.Workers().Running() == 0; }, 60000);
  }
  static bool ShieldIdle(CShieldChildDlg& page) {
    // Both delete buttons being enabled again is taken as the end of a deletion run.
    return QTest::qWaitFor([&] { return page.DeleteButton()->isEnabled() && page.DeleteAllButton()->isEnabled(); }, 60000);
  }
  static bool ScanEnded(CScanChildDlg& page) {
    return QTest::qWaitFor([&] { return page.ScanButton()->isEnabled() && page.DeleteAllButton()->isEnabled() && !page.IsScanning(); },
                           60000);
  }
  QString QuarantineFolder() const { return home_->DataHome() + QStringLiteral("/Morvelhaven Lab/Pylondex/quarantine"); }
  // Hidden entries are included, so any leftover copy is seen however it is named.
  QStringList QuarantineNames() const { return QDir(QuarantineFolder()).entryList(QDir::Files | QDir::Hidden); }
  // An infected stick: an autorun file naming a program, and a hidden program.
  static bool Infect(const HostileStick& stick) {
    // The chain stops at the first write or SetHidden that fails, and the caller's QVERIFY reports
    // it.
    return testing::WriteFile(stick.Root() + QStringLiteral("/autorun.inf"), "[autorun]\r\nopen=setup.exe\r\n") &&
           testing::WriteFile(stick.Root() + QStringLiteral("/setup.exe"), "MZ setup") &&
           testing::WriteFile(stick.Root() + QStringLiteral("/run.exe"), "MZ run") &&
           testing::SetHidden(stick.Root() + QStringLiteral("/run.exe"));
  }
  QStringList Threats(const HostileStick& stick) const {
    // The paths are in the order the shield page's rows are compared against.
    return {stick.Root() + QStringLiteral("/autorun.inf"), stick.Root() + QStringLiteral("/run.exe"),
            stick.Root() + QStringLiteral("/setup.exe")};
  }

  std::unique_ptr<testing::TempHome> home_;
  std::unique_ptr<testing::FixtureSystem> system_;
  std::shared_ptr<UsbService> usb_;
  std::atomic<int> examinations_{0};
  // Set only when the small tmpfs over the data home was mounted; cleanup unmounts only then, and
  // the full-disk test skips without it.
  bool dataDiskMounted_ = false;

 private slots:
  void init() {
    home_ = std::make_unique<testing::TempHome>();
    system_ = std::make_unique<testing::FixtureSystem>();
    // 64LL << 20 is 67,108,864 bytes, a 64 MiB disk that FillDisk can fill quickly.
    dataDiskMounted_ = testing::MountTmpfs(home_->DataHome(), 64LL << 20);
    examinations_ = 0;
    usb_ = testing::MakeUsbService(*system_);
  }
  void cleanup() {
    // A lazy detach succeeds even while something still holds a file there, and it is done before
    // home_ is reset so the home is removed from the underlying disk.
    if (dataDiskMounted_) ::umount2(platform::NativePath(home_->DataHome()).constData(), MNT_DETACH);
    usb_.reset();
    system_.reset();
    home_.reset();
  }

  void AReadOnlyStickKeepsItsThreatsAndTheMessageSaysWhy() {
    HostileStick stick(*system_, QStringLiteral("READONLY"));
    QVERIFY(Infect(stick));
    if (!stick.MakeReadOnly()) QSKIP("mounts are refused here: no read-only stick");
    auto window = MakeWindow();
    QVERIFY(StartAndExamine(*window));
    CShieldChildDlg& page = Shield(*window);
    QCOMPARE(testing::Paths(page.Rows()), Threats(stick));
    for (const QString& path : Threats(stick)) QCOMPARE(testing::LookOf(page.Rows(), path), kRisky);
    QVERIFY(!window->TopBar().IsProtected());
    // Only the 200 ms wait is needed here, since a message would already have appeared by then.
    QVERIFY(!testing::WaitForMessageBox(200));  // automatic deletion shows no message

    QTest::mouseClick(page.DeleteAllButton(), Qt::LeftButton);
    QCOMPARE(testing::AnswerMessageBox(QMessageBox::Ok, 30000), LoadString(text::kMaybeReadOnly));
    QVERIFY(ShieldIdle(page));
    // After Delete all, every row turns from risky to failed.
    for (const QString& path : Threats(stick)) QCOMPARE(testing::LookOf(page.Rows(), path), kFailed);
    // Not even moved aside; no copy left behind.
    QCOMPARE(testing::ReadBytes(stick.Root() + QStringLiteral("/autorun.inf")), QByteArray("[autorun]\r\nopen=setup.exe\r\n"));
    QCOMPARE(testing::ReadBytes(stick.Root() + QStringLiteral("/run.exe")), QByteArray("MZ run"));
    QCOMPARE(QuarantineNames(), QStringList());
  }

  void AFullQuarantineDiskLeavesEveryThreatWholeOnTheStick() {
    if (!dataDiskMounted_) QSKIP("mounts are refused here: no small disk to fill");
    HostileStick stick(*system_, QStringLiteral("FULL"));
    QVERIFY(Infect(stick));
    QVERIFY(QDir().mkpath(QuarantineFolder()));
    QVERIFY(testing::FillDisk(home_->DataHome()));
    auto window = MakeWindow();
    QVERIFY(StartAndExamine(*window));
    CShieldChildDlg& page = Shield(*window);
    QCOMPARE(testing::Paths(page.Rows()), Threats(stick));
    for (const QString& path : Threats(stick)) QCOMPARE(testing::LookOf(page.Rows(), path), kRisky);
    QVERIFY(!window->TopBar().IsProtected());
    // The rename on the stick succeeds, so autorun.inf now carries the suffix. No copy could be
    // written, so every file keeps its bytes.
    QCOMPARE(testing::ReadBytes(stick.Root() + QStringLiteral("/autorun.inf.ren")), QByteArray("[autorun]\r\nopen=setup.exe\r\n"));
    QCOMPARE(testing::ReadBytes(stick.Root() + QStringLiteral("/setup.exe")), QByteArray("MZ setup"));
    QCOMPARE(testing::ReadBytes(stick.Root() + QStringLiteral("/run.exe")), QByteArray("MZ run"));
    QCOMPARE(QuarantineNames(), QStringList());
  }

  void FifosForAnAutorunFileAndAProgramAreListedAndNeverOpened() {
    HostileStick stick(*system_, QStringLiteral("FIFO"));
    const QByteArray autorun = platform::NativePath(stick.Root() + QStringLiteral("/autorun.inf"));
    const QByteArray program = platform::NativePath(stick.Root() + QStringLiteral("/.pipe.exe"));
    // Both names are FIFOs; ".pipe.exe" is hidden by its leading dot.
    for (const QByteArray& fifo : {autorun, program}) QVERIFY(::mkfifo(fifo.constData(), 0644) == 0);
    auto window = MakeWindow();
    QVERIFY(StartAndExamine(*window));
    CShieldChildDlg& page = Shield(*window);
    // What stands there is no file a program could read: the rows say the threats are still there.
    const QStringList rows{stick.Root() + QStringLiteral("/autorun.inf"), stick.Root() + QStringLiteral("/.pipe.exe")};
    QCOMPARE(testing::Paths(page.Rows()), rows);
    for (const QString& path : rows) QCOMPARE(testing::LookOf(page.Rows(), path), kRisky);
    QVERIFY(!window->TopBar().IsProtected());

    QTest::mouseClick(page.DeleteAllButton(), Qt::LeftButton);
    QCOMPARE(testing::AnswerMessageBox(QMessageBox::Ok, 30000), LoadString(text::kMaybeReadOnly));
    QVERIFY(ShieldIdle(page));
    for (const QString& path : rows) QCOMPARE(testing::LookOf(page.Rows(), path), kFailed);
    // Moved aside, still a FIFO; nothing read from either, nothing copied.
    struct stat info {};
    // lstat does not follow or open the entry: the renamed autorun FIFO is still a FIFO.
    QVERIFY(::lstat((autorun + ".ren").constData(), &info) == 0 && S_ISFIFO(info.st_mode));
    // The program FIFO was not even renamed.
    QVERIFY(::lstat(program.constData(), &info) == 0 && S_ISFIFO(info.st_mode));
    QCOMPARE(QuarantineNames(), QStringList());
  }

  void NamesWithControlCharactersAreShownAsTheyAre() {
    HostileStick stick(*system_, QStringLiteral("NAMES"));
    struct Name {
      QByteArray onStick;
      QString shown;
    };
    const Name names[] = {
        {"photo\xe2\x80\xaegpj.exe", QStringLiteral("photo\uFFFDgpj.exe")},  // would read "photoexe.jpg"
        {"line\nbreak.exe", QStringLiteral("line\u240Abreak.exe")},           // would hide ".exe" below the row
        {"\x1b[2Jclear.exe", QStringLiteral("\u241B[2Jclear.exe")},
    };
    for (const Name& name : names) {
      const QString path = stick.Root() + QLatin1Char('/') + QString::fromUtf8(name.onStick);
      QVERIFY(testing::WriteFile(path, "MZ") && testing::SetHidden(path));
    }
    auto window = MakeWindow();
    QVERIFY(StartAndExamine(*window));
    CShieldChildDlg& page = Shield(*window);
    // Each of the three names gives a row.
    QCOMPARE(page.Rows().rowCount(), 3);
    QStringList shown;
    for (int row = 0; row < 3; ++row) {
      const QModelIndex cell = page.View()->model()->index(row, 0);
      // The tooltip must show the same escaped text as the cell.
      QCOMPARE(cell.data(Qt::ToolTipRole), cell.data());
      shown.append(cell.data().toString());
    }
    for (const Name& name : names) {
      // Each row is wrapped in the isolate marks U+2066 and U+2069. Inside, U+202E has become
      // U+FFFD, a newline U+240A and ESC U+241B.
      const QString expected = QChar(0x2066) + stick.Root() + QLatin1Char('/') + name.shown + QChar(0x2069);
      QVERIFY2(shown.contains(expected), qPrintable(shown.join(QLatin1Char('|'))));
    }
  }

  void AThreatTooDeepForAPathFailsOnTheScanPage() {
    HostileStick stick(*system_, QStringLiteral("DEEP"));
    QVERIFY(testing::WriteFile(stick.Root() + QStringLiteral("/near.vbs"), "WScript near"));
    // 2,500 folders of one letter: a path of 5,000 bytes, past the longest the system takes.
    QVERIFY(testing::MakeDeepTree(stick.Root(), 2500, "deep.vbs", "WScript deep"));
    // The stick is added to the USB drives so the scan page walks it.
    usb_->AddDrives(QString(testing::FixtureSystem::LetterOf(stick.Root(), usb_->Drives())));
    auto window = MakeWindow();
    CScanChildDlg& page = Scan(*window);
    page.StartScan();
    QVERIFY(ScanEnded(page));
    QCOMPARE(page.Rows().rowCount(), 2);
    QCOMPARE(page.StatusText(), LoadString(text::kThreatsDetected));
    const QString near = stick.Root() + QStringLiteral("/near.vbs");
    QString deep;
    // Whichever listed path is not near.vbs is taken to be the deep one.
    for (const QString& path : testing::Paths(page.Rows())) {
      if (path != near) deep = path;
    }
    QVERIFY(deep.endsWith(QStringLiteral("/deep.vbs")));
    for (const QString& path : {near, deep}) QCOMPARE(testing::LookOf(page.Rows(), path), kSuspicious);

    QTest::mouseClick(page.DeleteAllButton(), Qt::LeftButton);
    QCOMPARE(testing::AnswerMessageBox(QMessageBox::Ok, 30000), LoadString(text::kMaybeReadOnly));
    QVERIFY(ScanEnded(page));
    QCOMPARE(testing::LookOf(page.Rows(), near), kScanDeleted);
    // Only the deep file fails, so the Delete all above showed the read-only message even though
    // the other row was deleted.
    QCOMPARE(testing::LookOf(page.Rows(), deep), kScanFailed);
    QCOMPARE(page.StatusText(), LoadString(text::kThreatsDetected));
    // Only near.vbs was quarantined; the deep file left no copy behind.
    QCOMPARE(QuarantineNames(), QStringList{QStringLiteral("near.vbs.qua")});
    }

  void AStickPulledOutDuringTheScanEndsIt() {
    HostileStick stick(*system_, QStringLiteral("PULLED"));
    // 30 folders of 100 files make 3,000 scripts, so the scan is still running when the stick is
    // pulled.
    for (int folder = 0; folder < 30; ++folder) {
      for (int file = 0; file < 100; ++file)
        QVERIFY(testing::WriteFile(stick.Root() + QStringLiteral("/f%1/t%2.vbs").arg(folder).arg(file), "WScript"));
    }
    usb_->AddDrives(QString(testing::FixtureSystem::LetterOf(stick.Root(), usb_->Drives())));
    auto window = MakeWindow();
    CScanChildDlg& page = Scan(*window);
    page.StartScan();
    // The wait is for the first row, or for a scan that already ended, before the stick is pulled.
    QTRY_VERIFY_WITH_TIMEOUT(page.Rows().rowCount() > 0 || !page.IsScanning(), 30000);
    QVERIFY(stick.PullOut());
    QVERIFY(ScanEnded(page));
    QVERIFY(page.Rows().rowCount() > 0);
    // The scan keeps the rows it found before the stick went, and the status still reports
    // threats.
    QCOMPARE(page.StatusText(), LoadString(text::kThreatsDetected));

    // Delete all meets a stick that has gone: each row ends in a state, and no copy is half-written.
    QTest::mouseClick(page.DeleteAllButton(), Qt::LeftButton);
    testing::AnswerMessageBox(QMessageBox::Ok, 2000);  // only when a row failed
    QVERIFY(ScanEnded(page));
    for (int row = 0; row < page.Rows().rowCount(); ++row) {
      // Each row must end deleted or failed, none left in between.
      const QString label = page.Rows().At(row).label;
      QVERIFY2(label == kScanDeleted.label || label == kScanFailed.label, qPrintable(label));
    }
    for (const QString& name : QuarantineNames()) {
      QString origin;
      // Every copy in the quarantine must still yield its origin, which is how a half-written copy
      // would show.
      QVERIFY2(ReadQuarantineOrigin(QuarantineFolder() + QLatin1Char('/') + name, origin), qPrintable(name));
    }
  }
};

}  // namespace pylondex

int main(int argc, char** argv) {
  // Before any thread starts: the mount namespace is the process's own from here on.
  pylondex::testing::EnterStickSpace();
  // A hang fails the function instead of holding up the run.
  qputenv("QTEST_FUNCTION_TIMEOUT", "90000");
  QApplication app(argc, argv);
  // The test object is created after the QApplication, because its windows need the application to
  // exist.
  pylondex::HostileSticksPageTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "hostile_sticks_page_test.moc"
