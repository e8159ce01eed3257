// The shield with the real examination, pages and quarantine, on fixture drives: what a user sees
// when sticks arrive, automatic deletion on and off, deletions that fail, Delete and Delete all,
// the busy message, the check box and its password, and safe open.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <mutex>

#include "app/examination_thread.h"
#include "app/main_window.h"
#include "app/notify_scan.h"
#include "app/top_bar.h"
#include "app/tray_icon.h"
#include "detect/ui/shield_page.h"
#include "detect/ui/threat_view.h"
#include "platform/registry/profile.h"
#include "platform/ui/my_button.h"
#include "protect/passwords.h"
#include "protect/settings.h"
#include "protect/ui/password_dialogs.h"
#include "quarantine/store.h"
#include "res/image_ids.h"
#include "res/page_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/tray_commands.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/quiet_window.h"
#include "tests/support/temp_home.h"
#include "tests/support/threat_row_looks.h"
#include "tests/support/ui_test_helpers.h"
#include "tests/support/usb_fixture.h"

namespace pylondex {

using namespace std::chrono_literals;

namespace {

// Short names for the text and image ids that Look() compares against.
constexpr int kRisky = text::kRisky;
constexpr int kDeleted = text::kDeleted;
constexpr int kFailed = text::kDeleteFailed;
constexpr int kRiskyIcon = image::kRiskyRow;
constexpr int kDeletedIcon = image::kDeletedRow;

using testing::Look;
using testing::RowLook;

}  // namespace

class ShieldPageTest : public QObject {
  Q_OBJECT

 private:
  // The real program's window and pages, examining the sticks that arrive.
  std::unique_ptr<CPylondexDlg> MakeWindow() {
    // The quiet setup gets a file path inside the temp home, so nothing it writes there outlives
    // the test.
    MainWindowSetup setup = testing::QuietWindowSetup(home_->Home() + QStringLiteral("/Pylondex.html"));
    // Runs the real examination, then bumps the counter, so a waiter sees the count rise only once
    // that examination has returned.
    setup.examination = [this](CPylondexDlg& window) {
      RunExamination(window);
      ++examinations_;
    };
    setup.usb = usb_;
    auto window = std::make_unique<CPylondexDlg>(std::move(setup));
    // A 10 s hide interval keeps the popup up long enough for
    // ACleanStickShowsOnlyThePopupAndLeavesTheRows to see it and its running timer.
    window->Popup().SetHideInterval(10s);
    return window;
  }
  static CShieldChildDlg& Shield(CPylondexDlg& window) {
    return *qobject_cast<CShieldChildDlg*>(window.Page(page::kShield));
  }
  // Starts the window and waits for the examination of the drives present now.
  bool StartAndExamine(CPylondexDlg& window) {
    // Read before Start, so an examination that finishes during Start itself still counts.
    const int before = examinations_;
    window.Start();
    return QTest::qWaitFor([&] { return examinations_ > before; }, 10000);
  }
  // Mounts a stick, filled first as a real one arrives whole, and waits for the examination its
  // arrival starts. Answers its root.
  QString Arrive(const QString& label, const std::function<void(const QString&)>& fill = {}) {
    // The folder is made and filled under media/ before AddVolume, so the examination started by
    // the arrival sees the whole stick. Answers an empty string if no examination ends within 10
    // s, which callers check with isEmpty.
    const QString folder = system_->Path() + QStringLiteral("/media/") + label;
    QDir().mkpath(folder);
    if (fill) fill(folder);
    const int before = examinations_;
    const QString stick = system_->AddVolume(label);
    if (!QTest::qWaitFor([&] { return examinations_ > before; }, 10000)) return {};
    return stick;
  }
  // Waits for the page's deletion worker: both buttons usable again.
  static bool DeletionEnded(CShieldChildDlg& page) {
    // Both buttons are greyed during a deletion run, so waiting for both to be enabled again marks
    // its end; false after 10 s.
    return QTest::qWaitFor([&] { return page.DeleteButton()->isEnabled() && page.DeleteAllButton()->isEnabled(); },
                           10000);
  }
  static int RowOf(CShieldChildDlg& page, const QString& path) { return testing::RowOf(page.Rows(), path); }
  static RowLook LookOf(CShieldChildDlg& page, const QString& path) { return testing::LookOf(page.Rows(), path); }
  static QStringList Paths(CShieldChildDlg& page) { return testing::Paths(page.Rows()); }
  // Answers an empty string when writing or hiding fails, so callers can QVERIFY on isEmpty.
  static QString Hidden(const QString& path, const QByteArray& content) {
    if (!testing::WriteFile(path, content) || !testing::SetHidden(path)) return {};
    return path;
  }
  QString QuarantineFolder() const {
    // Ends in a slash so names can be appended; ThreatsWhoseCopyCannotBeWrittenStayOnTheStick
    // chops it off to take the folder's own path.
    return home_->DataHome() + QStringLiteral("/Morvelhaven Lab/Pylondex/quarantine/");
  }
  QStringList QuarantineNames() const {
    // Hidden entries are listed too, and the sort makes comparisons independent of directory
    // order.
    QStringList names = QDir(QuarantineFolder()).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
  }
  static QString ShieldSetting() {
    // Falls back to "none", so a test can tell a missing key from a written one.
    return platform::ReadProfileString(ProgramSettingsFile(), QStringLiteral("morvelhaven"), QStringLiteral("shield"),
                                       QStringLiteral("none"));
  }

  std::unique_ptr<testing::TempHome> home_;
  std::unique_ptr<testing::FixtureSystem> system_;
  std::shared_ptr<UsbService> usb_;
  // Bumped by the examination hook and read by each qWaitFor poll; waiters compare it with a value
  // captured before they trigger an examination.
  std::atomic<int> examinations_{0};
  // Given to MakeUsbService, it collects the folders that safe open opens, so tests check them
  // without a file manager.
  testing::OpenedFolders opened_;

 private slots:
  void init() {
    home_ = std::make_unique<testing::TempHome>();
    system_ = std::make_unique<testing::FixtureSystem>();
    // Reset with the other fixtures, so counts captured by one test never carry over.
    examinations_ = 0;
    opened_.Clear();
    usb_ = testing::MakeUsbService(*system_, &opened_);
  }
  void cleanup() {
    usb_.reset();
    system_.reset();
    home_.reset();
  }

  void AStickPresentAtStartIsCleanedThroughTheQuarantine() {
    // Added before the window exists, so the examination at Start covers it.
    const QString stick = system_->AddVolume(QStringLiteral("INFECTED"));
    QVERIFY(testing::WriteFile(stick + QStringLiteral("/autorun.inf"), "[autorun]\r\nopen=setup.exe\r\n"));
    QVERIFY(testing::WriteFile(stick + QStringLiteral("/setup.exe"), "MZ setup"));
    QVERIFY(!Hidden(stick + QStringLiteral("/photo.jpg.exe"), "MZ photo").isEmpty());
    QVERIFY(testing::WriteFile(stick + QStringLiteral("/notes.txt"), "kept"));

    auto window = MakeWindow();
    QVERIFY(StartAndExamine(*window));
    CShieldChildDlg& page = Shield(*window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->VisiblePage(), 2);
    QCOMPARE(Paths(page), (QStringList{stick + QStringLiteral("/autorun.inf"), stick + QStringLiteral("/photo.jpg.exe"),
                                       stick + QStringLiteral("/setup.exe")}));
    // With no settings file, automatic deletion is on, so every row is deleted.
    for (const QString& path : Paths(page)) QCOMPARE(LookOf(page, path), Look(kDeleted, kDeletedIcon));
    QVERIFY(window->TopBar().IsProtected());
    QVERIFY(!window->Popup().isVisible());
    // Automatic cleaning shows no message box; 200 ms is the wait allowed for one to appear.
    QVERIFY(!testing::WaitForMessageBox(200));
    QVERIFY(page.DeleteButton()->isEnabled() && page.DeleteAllButton()->isEnabled());

    // Gone from the stick, kept in the quarantine.
    QCOMPARE(QDir(stick).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("notes.txt")});
    // autorun.inf is quarantined as autorun.inf.ren.qua, so it is renamed on the stick before the
    // copy is made, as the test of a copy that fails shows too.
    QCOMPARE(QuarantineNames(), (QStringList{QStringLiteral("autorun.inf.ren.qua"), QStringLiteral("photo.jpg.exe.qua"),
                                             QStringLiteral("setup.exe.qua")}));

    // The view shows the path as one left-to-right run, with the row's icon.
    const QModelIndex first = page.View()->model()->index(0, 0);
    // Column 0 holds the path wrapped by IsolateLtr.
    QCOMPARE(first.data().toString(), IsolateLtr(stick + QStringLiteral("/autorun.inf")));
    QVERIFY(!first.data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(page.View()->model()->index(0, 1).data().toString(), LoadString(kDeleted));
    QCOMPARE(page.View()->model()->headerData(0, Qt::Horizontal).toString(), LoadString(text::kThreatColumn));
    QCOMPARE(page.View()->model()->headerData(1, Qt::Horizontal).toString(), LoadString(text::kStateColumn));
  }

  void ASecondStickIsExaminedWithTheFirst() {
    const QString first = system_->AddVolume(QStringLiteral("FIRST"));
    QVERIFY(!Hidden(first + QStringLiteral("/run.exe"), "MZ first").isEmpty());
    auto window = MakeWindow();
    QVERIFY(StartAndExamine(*window));
    CShieldChildDlg& page = Shield(*window);
    QCOMPARE(Paths(page), QStringList{first + QStringLiteral("/run.exe")});

    // The fill writes a hidden tool.vbs and an autorun.inf naming it before the volume is added.
    const QString second = Arrive(QStringLiteral("SECOND"), [](const QString& stick) {
      Hidden(stick + QStringLiteral("/tool.vbs"), "WScript");
      testing::WriteFile(stick + QStringLiteral("/autorun.inf"), "[autorun]\r\nshellexecute=tool.vbs\r\n");
    });
    QVERIFY(!second.isEmpty());
    // Both drives were examined again: the first is clean now, the second's threats replace the rows.
    QCOMPARE(Paths(page), (QStringList{second + QStringLiteral("/autorun.inf"), second + QStringLiteral("/tool.vbs")}));
    for (const QString& path : Paths(page)) QCOMPARE(LookOf(page, path), Look(kDeleted, kDeletedIcon));
    QVERIFY(window->TopBar().IsProtected());
    // The quarantine keeps the copies from both examinations.
    QCOMPARE(QuarantineNames(), (QStringList{QStringLiteral("autorun.inf.ren.qua"), QStringLiteral("run.exe.qua"),
                                             QStringLiteral("tool.vbs.qua")}));
  }

  void TwoSticksArrivingAMomentApartAreBothCleaned() {
    auto window = MakeWindow();
    window->Start();
    // No volumes exist at start, so this waits out the examination of the empty drive list before
    // the sticks come.
    QTRY_COMPARE(window->Workers().Running(), 0);
    QStringList threats;
    for (const QString& label : {QStringLiteral("FIRST"), QStringLiteral("SECOND")}) {
      const QString folder = system_->Path() + QStringLiteral("/media/") + label;
      // Each file's content is its label, so the two threats with one name differ on disk.
      threats.append(Hidden(folder + QStringLiteral("/run.exe"), label.toUtf8()));
      QVERIFY(!threats.last().isEmpty());
    }
    system_->AddVolume(QStringLiteral("FIRST"));
    system_->AddVolume(QStringLiteral("SECOND"));
    // One or two examinations, the later waiting for the earlier; in the end both sticks are clean.
    QVERIFY(QTest::qWaitFor(
        [&] { return examinations_ > 0 && window->Workers().Running() == 0 && !QFile::exists(threats[0]) &&
                     !QFile::exists(threats[1]); },
        10000));
    CShieldChildDlg& page = Shield(*window);
    // Only the second stick's threat is certain to be listed, since a single later examination
    // replaces the rows.
    QVERIFY(Paths(page).contains(threats[1]));
    QVERIFY(page.AllRowsDeleted());
    QVERIFY(window->TopBar().IsProtected());
    // The second copy of run.exe gets " (2)" in its quarantine name instead of overwriting the
    // first.
    QCOMPARE(QuarantineNames(), (QStringList{QStringLiteral("run.exe (2).qua"), QStringLiteral("run.exe.qua")}));
  }

  void ACleanStickShowsOnlyThePopupAndLeavesTheRows() {
    // Automatic deletion off, so the threat stays as a risky row.
    QVERIFY(WriteAutoDelete(ProgramSettingsFile(), false));
    const QString infected = system_->AddVolume(QStringLiteral("INFECTED"));
    const QString threat = Hidden(infected + QStringLiteral("/run.exe"), "MZ");
    QVERIFY(!threat.isEmpty());
    auto window = MakeWindow();
    QVERIFY(StartAndExamine(*window));
    CShieldChildDlg& page = Shield(*window);
    QCOMPARE(LookOf(page, threat), Look(kRisky, kRiskyIcon));
    // Hidden so the test can see that a clean result does not bring the window back.
    window->hide();

    // The infected stick goes; a clean one comes.
    system_->RemoveVolume(infected);
    // Made after the infected stick is removed; a count of zero shows that the clean examination
    // did not reset the rows.
    QSignalSpy changes(&page.Rows(), &QAbstractItemModel::modelReset);
    const QString clean = Arrive(QStringLiteral("CLEAN"), [](const QString& stick) {
      testing::WriteFile(stick + QStringLiteral("/photo.jpg"), "JFIF");
      // Neither hidden nor named by an autorun.inf, so the examination does not list it.
      testing::WriteFile(stick + QStringLiteral("/visible.exe"), "MZ");  // not hidden, named by nothing
    });
    QVERIFY(!clean.isEmpty());
    // QTRY because the popup shows after the examination's result reaches the window.
    QTRY_VERIFY(window->Popup().isVisible() && window->Popup().MessageImage() == image::kNoThreats);
    QVERIFY(window->Popup().HideTimerRunning());
    QVERIFY(!window->isVisible());
    QCOMPARE(Paths(page), QStringList{threat});  // the last rows stay as they were
    QCOMPARE(LookOf(page, threat), Look(kRisky, kRiskyIcon));
    QCOMPARE(changes.count(), 0);
    QVERIFY(window->TopBar().IsProtected());
  }

  void TheSettingDecidesTheBoxAndTheDeletion_data() {
    // Only the exact lowercase value "nodel" turns automatic deletion off; "NODEL", "off" and a
    // missing file all leave it on.
    QTest::addColumn<QString>("value");  // empty: no setting file
    QTest::addColumn<bool>("automatic");
    QTest::newRow("no setting") << QString() << true;
    QTest::newRow("delete") << QStringLiteral("delete") << true;
    QTest::newRow("nodel") << QStringLiteral("nodel") << false;
    QTest::newRow("NODEL in capitals") << QStringLiteral("NODEL") << true;
    QTest::newRow("something else") << QStringLiteral("off") << true;
  }
  void TheSettingDecidesTheBoxAndTheDeletion() {
    QFETCH(QString, value);
    QFETCH(bool, automatic);
    if (!value.isEmpty()) {
      // Written as a section with CRLF line ends, the form that ShieldSetting reads back.
      QVERIFY(testing::WriteFile(ProgramSettingsFile(), "[morvelhaven]\r\nshield=" + value.toUtf8() + "\r\n"));
    }
    const QString stick = system_->AddVolume(QStringLiteral("STICK"));
    const QString threat = Hidden(stick + QStringLiteral("/run.exe"), "MZ");
    auto window = MakeWindow();
    // Checked before Start: the box follows the setting file as soon as the window is made.
    QCOMPARE(Shield(*window).AutoDeleteBox()->isChecked(), automatic);
    QVERIFY(StartAndExamine(*window));
    CShieldChildDlg& page = Shield(*window);
    QCOMPARE(LookOf(page, threat), automatic ? Look(kDeleted, kDeletedIcon) : Look(kRisky, kRiskyIcon));
    QCOMPARE(QFile::exists(threat), !automatic);
    // The top bar shows protected only when the threat was actually deleted.
    QCOMPARE(window->TopBar().IsProtected(), automatic);
    QVERIFY(!testing::WaitForMessageBox(100));
  }

  void AThreatThatCannotBeDeletedKeepsItsRiskyRow() {
    const QString locked = system_->AddVolume(QStringLiteral("LOCKED"));
    const QString stuck = Hidden(locked + QStringLiteral("/stuck.exe"), "MZ stuck");
    const QString free = system_->AddVolume(QStringLiteral("FREE"));
    const QString goes = Hidden(free + QStringLiteral("/goes.exe"), "MZ goes");
    // Makes stuck.exe undeletable for as long as the object lives; when the system or user cannot
    // do that, the test is skipped, not failed.
    const testing::Immutable immutable(stuck);
    if (!immutable.IsSet()) QSKIP("this file system or user can't make a file immutable");

    auto window = MakeWindow();
    QVERIFY(StartAndExamine(*window));
    CShieldChildDlg& page = Shield(*window);
    QCOMPARE(LookOf(page, stuck), Look(kRisky, kRiskyIcon));
    QCOMPARE(LookOf(page, goes), Look(kDeleted, kDeletedIcon));
    // A single risky row is enough to leave the computer unprotected.
    QVERIFY(!window->TopBar().IsProtected());
    QVERIFY(!testing::WaitForMessageBox(200));  // automatic deletion shows no message
    QCOMPARE(testing::ReadBytes(stuck), QByteArray("MZ stuck"));
    // Only the file that could go has a quarantine copy; the stuck one left none.
    QCOMPARE(QuarantineNames(), QStringList{QStringLiteral("goes.exe.qua")});
  }

  void ThreatsWhoseCopyCannotBeWrittenStayOnTheStick() {
    // A file where the quarantine folder belongs: no copy can be written, so nothing is deleted.
    QVERIFY(testing::WriteFile(QuarantineFolder().chopped(1), "not a folder"));
    const QString stick = system_->AddVolume(QStringLiteral("STICK"));
    QVERIFY(testing::WriteFile(stick + QStringLiteral("/autorun.inf"), "[autorun]\r\nopen=setup.exe\r\n"));
    QVERIFY(testing::WriteFile(stick + QStringLiteral("/setup.exe"), "MZ setup"));
    auto window = MakeWindow();
    QVERIFY(StartAndExamine(*window));
    CShieldChildDlg& page = Shield(*window);
    // Both files are still listed as threats, each with a risky row.
    QCOMPARE(page.Rows().rowCount(), 2);
    for (const QString& path : Paths(page)) QCOMPARE(LookOf(page, path), Look(kRisky, kRiskyIcon));
    QVERIFY(!window->TopBar().IsProtected());
    QCOMPARE(testing::ReadBytes(stick + QStringLiteral("/setup.exe")), QByteArray("MZ setup"));
    // The stick keeps autorun.inf under its .ren name: the rename is done even though no copy
    // followed.
    QCOMPARE(testing::ReadBytes(stick + QStringLiteral("/autorun.inf.ren")), QByteArray("[autorun]\r\nopen=setup.exe\r\n"));
  }

  void DeleteAndDeleteAllReportEachRowAndOneMessageForFailures() {
    QVERIFY(WriteAutoDelete(ProgramSettingsFile(), false));
    const QString stick = system_->AddVolume(QStringLiteral("STICK"));
    const QString first = Hidden(stick + QStringLiteral("/first.exe"), "MZ 1");
    const QString stuck = Hidden(stick + QStringLiteral("/stuck.exe"), "MZ 2");
    const QString last = Hidden(stick + QStringLiteral("/last.exe"), "MZ 3");
    // Held in a unique_ptr so the test can release it partway through and retry the deletion.
    auto immutable = std::make_unique<testing::Immutable>(stuck);
    if (!immutable->IsSet()) QSKIP("this file system or user can't make a file immutable");
    auto window = MakeWindow();
    QVERIFY(StartAndExamine(*window));
    CShieldChildDlg& page = Shield(*window);
    QCOMPARE(page.Rows().rowCount(), 3);

    // Nothing selected: nothing deleted, the top bar follows the rows, no message.
    window->TopBar().SetProtectionState(true);
    QTest::mouseClick(page.DeleteButton(), Qt::LeftButton);
    QVERIFY(DeletionEnded(page));
    // QTRY because the top bar follows the rows only after the deletion worker reports.
    QTRY_VERIFY(!window->TopBar().IsProtected());
    QVERIFY(!testing::WaitForMessageBox(200));
    QVERIFY(QFile::exists(first) && QFile::exists(stuck) && QFile::exists(last));

    // One selected row.
    page.View()->SelectRow(RowOf(page, first));
    QTest::mouseClick(page.DeleteButton(), Qt::LeftButton);
    // Checked right after the click, before the worker can finish and enable the buttons again.
    QVERIFY(!page.DeleteButton()->isEnabled() && !page.DeleteAllButton()->isEnabled());  // greyed at the click
    QVERIFY(DeletionEnded(page));
    QCOMPARE(LookOf(page, first), Look(kDeleted, kDeletedIcon));
    QCOMPARE(LookOf(page, stuck), Look(kRisky, kRiskyIcon));
    QCOMPARE(LookOf(page, last), Look(kRisky, kRiskyIcon));
    QVERIFY(!QFile::exists(first));
    QVERIFY(!testing::WaitForMessageBox(200));

    // Every row, one of them failing: its row says so, and one message follows the run.
    QTest::mouseClick(page.DeleteAllButton(), Qt::LeftButton);
    // Delete all continues past the failing row and shows one message for the run;
    // AnswerMessageBox answers its text.
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kMaybeReadOnly));
    QVERIFY(DeletionEnded(page));
    QCOMPARE(LookOf(page, first), Look(kDeleted, kDeletedIcon));
    // A failed row takes the failed label but keeps the risky icon.
    QCOMPARE(LookOf(page, stuck), Look(kFailed, kRiskyIcon));
    QCOMPARE(LookOf(page, last), Look(kDeleted, kDeletedIcon));
    QVERIFY(!window->TopBar().IsProtected());
    QVERIFY(!testing::WaitForMessageBox(200));  // once only
    QCOMPARE(testing::ReadBytes(stuck), QByteArray("MZ 2"));

    // Once it can go, Delete all leaves every row deleted and the computer protected.
    immutable.reset();
    QTest::mouseClick(page.DeleteAllButton(), Qt::LeftButton);
    QVERIFY(DeletionEnded(page));
    QTRY_VERIFY(window->TopBar().IsProtected());
    for (const QString& path : {first, stuck, last}) QCOMPARE(LookOf(page, path), Look(kDeleted, kDeletedIcon));
    QVERIFY(!testing::WaitForMessageBox(200));
    QCOMPARE(QuarantineNames(), (QStringList{QStringLiteral("first.exe.qua"), QStringLiteral("last.exe.qua"),
                                             QStringLiteral("stuck.exe.qua")}));
  }

  void DrivesBusyWithAnotherTaskGiveTheBusyMessage() {
    QVERIFY(WriteAutoDelete(ProgramSettingsFile(), false));
    const QString stick = system_->AddVolume(QStringLiteral("STICK"));
    const QString threat = Hidden(stick + QStringLiteral("/run.exe"), "MZ");
    auto window = MakeWindow();
    QVERIFY(StartAndExamine(*window));
    CShieldChildDlg& page = Shield(*window);

    {
      // Held as a scan would hold it.
      std::unique_lock held(usb_->ExaminationLock());
      // Each button is tried in turn with row 0 selected, and neither deletes anything while the
      // lock is held.
      for (QPushButton* button : {page.DeleteButton(), page.DeleteAllButton()}) {
        page.View()->SelectRow(0);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kDrivesBusy));
        QVERIFY(DeletionEnded(page));
        QCOMPARE(LookOf(page, threat), Look(kRisky, kRiskyIcon));
        QVERIFY(QFile::exists(threat));
      }
    }
    // With the lock free again, the rows go; then safe open meets the held lock.
    QTest::mouseClick(page.DeleteAllButton(), Qt::LeftButton);
    QVERIFY(DeletionEnded(page));
    QCOMPARE(LookOf(page, threat), Look(kDeleted, kDeletedIcon));
    // Held again until the test ends, so safe open meets the lock after every row is deleted.
    std::unique_lock held(usb_->ExaminationLock());
    QTest::mouseClick(page.SafeOpenButton(), Qt::LeftButton);
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kDrivesBusy));
    QVERIFY(opened_.Folders().isEmpty());
  }

  void TheBoxSwitchesAutomaticDeletionWithoutAPassword() {
    auto window = MakeWindow();
    CShieldChildDlg& page = Shield(*window);
    window->Start();
    // Waits for the look at the drives present at start, which finds none, before the box is
    // clicked.
    QTRY_COMPARE(window->Workers().Running(), 0);  // the look at the drives present at start found none
    window->ShowMainWindow();
    window->ShowPage(page::kShield);
    QVERIFY(page.AutoDeleteBox()->isChecked());
    // With no stored password, the click switches the box off at once and writes "nodel".
    QTest::mouseClick(page.AutoDeleteBox(), Qt::LeftButton);
    QVERIFY(!page.AutoDeleteBox()->isChecked());
    QVERIFY(!page.PasswordDialog());
    QCOMPARE(ShieldSetting(), QStringLiteral("nodel"));

    // It counts from the next examination on.
    const QString stick = Arrive(QStringLiteral("STICK"), [](const QString& folder) {
      Hidden(folder + QStringLiteral("/run.exe"), "MZ");
    });
    QVERIFY(!stick.isEmpty());
    // The new value applies to the examination of the stick arriving now: its threat stays risky.
    QCOMPARE(LookOf(page, stick + QStringLiteral("/run.exe")), Look(kRisky, kRiskyIcon));

    QTest::mouseClick(page.AutoDeleteBox(), Qt::LeftButton);
    QVERIFY(page.AutoDeleteBox()->isChecked());
    QCOMPARE(ShieldSetting(), QStringLiteral("delete"));
  }

  void SwitchingItOffAsksForThePasswordAndCancelKeepsItOn() {
    // A stored password makes switching automatic deletion off wait for it.
    QVERIFY(StorePassword(QStringLiteral("Secret"), RegistrySettingNames()));
    auto window = MakeWindow();
    CShieldChildDlg& page = Shield(*window);
    window->ShowMainWindow();
    window->ShowPage(page::kShield);

    QTest::mouseClick(page.AutoDeleteBox(), Qt::LeftButton);
    auto* dialog = qobject_cast<CVerifyPwdDlg*>(page.PasswordDialog());
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(page.AutoDeleteBox()->isChecked());  // on until the password is given
    // Escape cancels the dialog; the box stays on and no settings file is written.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!page.PasswordDialog());
    QVERIFY(page.AutoDeleteBox()->isChecked());
    QVERIFY(!QFile::exists(ProgramSettingsFile()));  // nothing written

    QTest::mouseClick(page.AutoDeleteBox(), Qt::LeftButton);
    dialog = qobject_cast<CVerifyPwdDlg*>(page.PasswordDialog());
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // "secret" differs from the stored "Secret" only in case and is rejected: the dialog stays
    // open and the box stays on.
    dialog->Password()->setText(QStringLiteral("secret"));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kWrongPassword));
    QVERIFY(page.AutoDeleteBox()->isChecked());
    dialog->Password()->setText(QStringLiteral("Secret"));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QTRY_VERIFY(!page.PasswordDialog());
    QVERIFY(!page.AutoDeleteBox()->isChecked());
    QCOMPARE(ShieldSetting(), QStringLiteral("nodel"));

    // Switching it on again needs no password.
    QTest::mouseClick(page.AutoDeleteBox(), Qt::LeftButton);
    QVERIFY(page.AutoDeleteBox()->isChecked());
    QVERIFY(!page.PasswordDialog());
    QCOMPARE(ShieldSetting(), QStringLiteral("delete"));
  }

  void TheListOfThreatsHasAnAccessibleName() {
    auto window = MakeWindow();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(Shield(*window).View());
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), LoadString(text::kShieldResultsName));
  }

  // A screen reader's toggle action sends no click: the box goes the same way as for a click.
  void TheAccessibleToggleSwitchesTheBoxAsAClickDoes() {
    // The standard toggle action name, the one a screen reader sends instead of a click.
    const QString toggle = QAccessibleActionInterface::toggleAction();
    auto window = MakeWindow();
    CShieldChildDlg& page = Shield(*window);
    window->ShowMainWindow();
    window->ShowPage(page::kShield);
    QVERIFY(testing::DoAccessibleAction(page.AutoDeleteBox(), toggle));
    QVERIFY(!page.AutoDeleteBox()->isChecked());
    QCOMPARE(ShieldSetting(), QStringLiteral("nodel"));
    QVERIFY(testing::DoAccessibleAction(page.AutoDeleteBox(), toggle));
    QVERIFY(page.AutoDeleteBox()->isChecked());
    QCOMPARE(ShieldSetting(), QStringLiteral("delete"));

    // With a password, off waits for it.
    QVERIFY(StorePassword(QStringLiteral("Secret"), RegistrySettingNames()));
    // With a password stored, the toggle opens the dialog and leaves both the box and the setting
    // unchanged until the right password is given.
    QVERIFY(testing::DoAccessibleAction(page.AutoDeleteBox(), toggle));
    auto* dialog = qobject_cast<CVerifyPwdDlg*>(page.PasswordDialog());
    QVERIFY(dialog);
    QVERIFY(page.AutoDeleteBox()->isChecked());
    QCOMPARE(ShieldSetting(), QStringLiteral("delete"));
    dialog->Password()->setText(QStringLiteral("Secret"));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QTRY_VERIFY(!page.PasswordDialog());
    QVERIFY(!page.AutoDeleteBox()->isChecked());
    QCOMPARE(ShieldSetting(), QStringLiteral("nodel"));
  }

  void SafeOpenWaitsUntilEveryRowIsDeleted() {
    QVERIFY(WriteAutoDelete(ProgramSettingsFile(), false));
    // FIRST carries no threat and SECOND one, yet safe open later opens both.
    const QString first = system_->AddVolume(QStringLiteral("FIRST"));
    const QString second = system_->AddVolume(QStringLiteral("SECOND"));
    const QString threat = Hidden(second + QStringLiteral("/run.exe"), "MZ");
    auto window = MakeWindow();
    QVERIFY(StartAndExamine(*window));
    CShieldChildDlg& page = Shield(*window);
    QCOMPARE(LookOf(page, threat), Look(kRisky, kRiskyIcon));

    // From the button and from the tray alike, and the tray leaves the window where it was.
    QTest::mouseClick(page.SafeOpenButton(), Qt::LeftButton);
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kDeleteThreatsFirst));
    window->hide();
    // Run with the window hidden; the window must stay hidden afterwards.
    window->RunTrayCommand(tray::kSafeOpen);
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kDeleteThreatsFirst));
    QVERIFY(!window->isVisible());
    QVERIFY(opened_.Folders().isEmpty());

    // Every row deleted: each drive opens, in the order of the drive list.
    window->ShowMainWindow();
    QTest::mouseClick(page.DeleteAllButton(), Qt::LeftButton);
    QVERIFY(DeletionEnded(page));
    window->hide();
    window->RunTrayCommand(tray::kSafeOpen);
    // Every drive is opened, in drive-list order, whether or not it held threats.
    QTRY_COMPARE(opened_.Folders(), (QStringList{first, second}));
    QVERIFY(!window->isVisible());
    QVERIFY(!testing::WaitForMessageBox(200));
    QTest::mouseClick(page.SafeOpenButton(), Qt::LeftButton);
    // The recorder accumulates, so a second safe open adds both drives again.
    QTRY_COMPARE(opened_.Folders(), (QStringList{first, second, first, second}));
  }

  void SafeOpenWithNoDriveAndNoThreatsDoesNothing() {
    auto window = MakeWindow();
    window->Start();
    // No drive and no rows: the tray command shows no message, opens nothing and keeps the window
    // hidden.
    window->RunTrayCommand(tray::kSafeOpen);
    QVERIFY(!testing::WaitForMessageBox(300));
    QVERIFY(opened_.Folders().isEmpty());
    QVERIFY(!window->isVisible());
  }

  void SameNamesOnTwoSticksAreBothKeptAndRestorable() {
    const QString first = system_->AddVolume(QStringLiteral("FIRST"));
    const QString second = system_->AddVolume(QStringLiteral("SECOND"));
    const QString one = Hidden(first + QStringLiteral("/run.exe"), "MZ from the first");
    const QString two = Hidden(second + QStringLiteral("/run.exe"), "MZ from the second");
    auto window = MakeWindow();
    QVERIFY(StartAndExamine(*window));
    CShieldChildDlg& page = Shield(*window);
    QCOMPARE(LookOf(page, one), Look(kDeleted, kDeletedIcon));
    QCOMPARE(LookOf(page, two), Look(kDeleted, kDeletedIcon));
    const QStringList names = QuarantineNames();
    // The same file name from two sticks gets two quarantine copies, the later one with " (2)".
    QCOMPARE(names, (QStringList{QStringLiteral("run.exe (2).qua"), QStringLiteral("run.exe.qua")}));
    // Each copy restores to the path it came from, so neither copy overwrites the other.
    for (const QString& name : names) QCOMPARE(RestoreQuarantinedFile(QuarantineFolder() + name), restore::kToOrigin);
    QCOMPARE(testing::ReadBytes(one), QByteArray("MZ from the first"));
    QCOMPARE(testing::ReadBytes(two), QByteArray("MZ from the second"));
  }

  void ManyThreatsArriveInBatches() {
    QVERIFY(WriteAutoDelete(ProgramSettingsFile(), false));
    // 5000 hidden executables on one stick, all left as risky rows with automatic deletion off.
    constexpr int kThreats = 5000;
    const QString stick = system_->AddVolume(QStringLiteral("CROWDED"));
    for (int i = 0; i < kThreats; ++i) {
      QVERIFY(!Hidden(stick + QStringLiteral("/file%1.exe").arg(i), "MZ").isEmpty());
    }
    auto window = MakeWindow();
    CShieldChildDlg& page = Shield(*window);
    // Attached before Start, so every row insertion of the examination is counted.
    QSignalSpy inserted(&page.Rows(), &QAbstractItemModel::rowsInserted);
    QVERIFY(StartAndExamine(*window));
    QCOMPARE(page.Rows().rowCount(), kThreats);
    // A handful of hand-overs to the window, not one per row.
    QVERIFY2(inserted.count() <= kThreats / 50, qPrintable(QString::number(inserted.count())));
    QVERIFY(!window->TopBar().IsProtected());
  }
};

}  // namespace pylondex

QTEST_MAIN(pylondex::ShieldPageTest)
#include "shield_page_test.moc"
