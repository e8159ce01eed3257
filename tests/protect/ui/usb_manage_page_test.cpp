// The data protection page against a machine hive, a udev rules folder and a mount table in
// temporary folders, with a stand-in udevadm: the gate before each switch, both locks on and off,
// their shared write protection, the rules file and the reload, and what a user sees and hears.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "admin/local_changes.h"
#include "app/main_window.h"
#include "platform/drives/usb_drives.h"
#include "platform/processes/worker_threads.h"
#include "platform/ui/my_button.h"
#include "platform/ui/ui_thread.h"
#include "protect/passwords.h"
#include "protect/settings.h"
#include "protect/udev_rules.h"
#include "protect/ui/password_dialogs.h"
#include "protect/ui/usb_manage_page.h"
#include "res/page_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/look.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_udevadm.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/lock_values.h"
#include "tests/support/quiet_window.h"
#include "tests/support/temp_home.h"
#include "tests/support/ui_test_helpers.h"

namespace pylondex {

namespace {

using testing::NoDrives;
using testing::NoViewOnDrive;
using testing::Setting;
using testing::WriteProtect;

// Stored by most tests, and typed into the verify dialog by ClickWithPassword unless another text
// is passed.
const QString kPassword = QStringLiteral("Secret");
// The two udevadm calls expected after one switch, in this order. Two switches in one test give
// the list twice, as kReload + kReload.
const QStringList kReload{QStringLiteral("control --reload"), QStringLiteral("trigger --subsystem-match=block --action=change")};

// Writes a setting value straight into the machine hive, without going through the page. Tests use
// it to start from states such as a lock written by hand.
void WriteSetting(const QString& value, const QString& text) {
  const RegistrySettingNames names;
  QVERIFY(WriteRegistrySetting(names.keyPath, value, names.subKey, text));
}

// Missing and unreadable rules files both read as empty bytes, so isEmpty also covers a file that
// was never written.
QByteArray RulesFile() {
  QFile file(UsbStorageRulesFile());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A text as a message box shows it: its CR LF line breaks as plain ones.
QString Shown(int textId) { return LoadString(textId).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

}  // namespace

class UsbManagePageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::TempHome> home_;
  // Supplies the volumes and mount table. drives_ is built from its Drives() in init and only
  // learns a new letter through Merge.
  std::unique_ptr<testing::FixtureSystem> system_;
  std::unique_ptr<UsbDriveList> drives_;
  std::unique_ptr<testing::FakeUdevadm> udevadm_;
  std::unique_ptr<UiHandOverScope> handOver_;
  std::unique_ptr<WorkerThreads> workers_;
  // Built lazily by Page(), so a test can store a password, write settings or attach drives before
  // the page first reads its state.
  std::unique_ptr<CUSBManageChildDlg> page_;
  RegistrySettingNames names_;
  LocalChanges changes_;

  // The first call builds the page with a no-op bool callback, sizes it to 330 by 250 dialog
  // units, shows it and calls OnShown. Later calls return the same page.
  CUSBManageChildDlg& Page() {
    if (!page_) {
      page_ = std::make_unique<CUSBManageChildDlg>(PageServices{*workers_, [](bool) {}, changes_, *drives_}, nullptr);
      page_->resize(look::DialogUnits(330, 250));
      page_->show();
      page_->OnShown();
    }
    return *page_;
  }
  // Clicks a switch and answers the password dialog it opens with `password`; false when no
  // dialog came or it did not close.
  bool ClickWithPassword(QPushButton* button, const QString& password = kPassword) {
    QTest::mouseClick(button, Qt::LeftButton);
    // PasswordDialog is null when the click opened no dialog, for example when a check refused
    // first, and then this returns false.
    auto* dialog = qobject_cast<CVerifyPwdDlg*>(Page().PasswordDialog());
    if (!dialog) return false;
    dialog->Password()->setText(password);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    // Waits up to 2000 ms for the page to drop its dialog. A refused password keeps the dialog
    // open, so the wait fails and this returns false.
    return QTest::qWaitFor([&] { return !Page().PasswordDialog(); }, 2000);
  }
  // The reload after a switch runs on a worker: the calls it made once it has ended.
  QStringList UdevadmCalls() {
    // Joining the workers first means the list holds every reload that was started, and an empty
    // list means none ran.
    workers_->JoinAll();
    return udevadm_->Calls();
  }
  bool ShowsLocked(CMyButton* heading, QPushButton* button, int lockedText) {
    // Locked means the button offers Unlock and the heading describes the locked state. ShowsOpen
    // checks the reverse pair.
    return button->text() == LoadString(text::kUnlock) && heading->Description() == LoadString(lockedText);
  }
  bool ShowsOpen(CMyButton* heading, QPushButton* button, int openText) {
    return button->text() == LoadString(text::kLock) && heading->Description() == LoadString(openText);
  }
  // Adds a fixed disk that is not on USB: a drive letter in use that the gate lets be.
  void AddComputerDisk(const QString& label) {
    // A volume that is neither USB nor removable, with an ext4 file system.
    testing::VolumeSpec disk;
    disk.usb = false;
    disk.removable = false;
    disk.fsType = QStringLiteral("ext4");
    system_->AddVolume(label, disk);
  }

 private slots:
  void init() {
    home_ = std::make_unique<testing::TempHome>();
    system_ = std::make_unique<testing::FixtureSystem>();
    udevadm_ = std::make_unique<testing::FakeUdevadm>();
    handOver_ = std::make_unique<UiHandOverScope>();
    workers_ = std::make_unique<WorkerThreads>();
    // drives_ is built only after system_, because it takes system_->Drives().
    drives_ = std::make_unique<UsbDriveList>(system_->Drives());
  }
  void cleanup() {
    // The page is reset first, before the workers, drive list and fixture that were handed to it.
    // The rest are released in the reverse order of init.
    page_.reset();
    workers_.reset();
    handOver_.reset();
    udevadm_.reset();
    drives_.reset();
    system_.reset();
    home_.reset();
  }

  void ANewPageShowsBothLocksOpenAndNamesEveryControl() {
    // Every text of the page is in the string table.
    for (const int id : {text::kDataLossPrevention, text::kDataLossDescription, text::kAccessControlTitle,
                         text::kAccessControlOpen, text::kAccessControlLocked, text::kDriveLockTitle, text::kDriveLockOpen,
                         text::kDriveLockLocked, text::kLock, text::kUnlock, text::kRestartNeeded, text::kRemoveUsbDrives,
                         text::kNoAdminRights, text::kOperationFailed, text::kDriveLockIsOn}) {
      // The message names the text id that loaded empty.
      QVERIFY2(!LoadString(id).trimmed().isEmpty(), qPrintable(QString::number(id)));
    }
    CUSBManageChildDlg& page = Page();
    QCOMPARE(page.Header()->text(), LoadString(text::kDataLossPrevention));
    QCOMPARE(page.Header()->Description(), LoadString(text::kDataLossDescription));
    QCOMPARE(page.Header()->CaptionColour(), look::kHeadingGrey);
    QCOMPARE(page.AccessControlHeading()->text(), LoadString(text::kAccessControlTitle));
    QCOMPARE(page.DriveLockHeading()->text(), LoadString(text::kDriveLockTitle));
    for (CMyButton* heading : {page.Header(), page.AccessControlHeading(), page.DriveLockHeading()}) {
      QVERIFY(!heading->HoverTracking());
      // Each heading's accessible name and description are its visible texts, trimmed.
      QCOMPARE(heading->accessibleName(), heading->text().trimmed());
      QCOMPARE(heading->accessibleDescription(), heading->Description().trimmed());
    }
    QVERIFY(ShowsOpen(page.AccessControlHeading(), page.AccessControlSwitch(), text::kAccessControlOpen));
    QVERIFY(ShowsOpen(page.DriveLockHeading(), page.DriveLockSwitch(), text::kDriveLockOpen));
    // The two switches read alike; their names tell them apart.
    QCOMPARE(page.AccessControlSwitch()->accessibleName(),
             LoadString(text::kLock) + QLatin1Char(' ') + LoadString(text::kAccessControlTitle).trimmed());
    QCOMPARE(page.DriveLockSwitch()->accessibleName(),
             LoadString(text::kLock) + QLatin1Char(' ') + LoadString(text::kDriveLockTitle).trimmed());
    // Enter presses neither.
    QVERIFY(!page.AccessControlSwitch()->autoDefault() && !page.DriveLockSwitch()->autoDefault());
  }

  void WithoutAdministrativeRightsTheAdminMessageComesFirst() {
    QVERIFY(StorePassword(kPassword, names_));
    // With a password stored but no write rights, the click must show kNoAdminRights before any
    // password dialog. The lambda reports the case where a dialog was asked for instead.
    const QString report = testing::RunWithoutWriteRights(home_->Root(), home_->MachineHiveDir(), [this] {
      QTest::mouseClick(Page().DriveLockSwitch(), Qt::LeftButton);
      if (Page().PasswordDialog()) return QStringLiteral("a password was asked for");
      const QString message = testing::AnswerMessageBox(QMessageBox::Ok, 2000);
      return message == Shown(text::kNoAdminRights) ? QString() : QStringLiteral("message: ") + message;
    });
    QVERIFY2(report.isEmpty(), qPrintable(report));
    // Neither the drive values nor the drive-lock setting were written.
    QCOMPARE(NoDrives(), std::nullopt);
    QCOMPARE(Setting(names_.driveValue), NoneText());
  }

  void WithoutAPasswordTheFirstSwitchAsksToSetOneAndCancelChangesNothing() {
    // With no password stored, the switch opens the set-password dialog rather than the verify
    // one.
    QTest::mouseClick(Page().AccessControlSwitch(), Qt::LeftButton);
    auto* dialog = qobject_cast<CSetPwdDlg*>(Page().PasswordDialog());
    QVERIFY(dialog);
    dialog->reject();
    QVERIFY(QTest::qWaitFor([&] { return !Page().PasswordDialog(); }, 2000));
    // Rejecting the dialog brings no message within 200 ms, writes no value, leaves the switch
    // open and starts no reload.
    QVERIFY(!testing::WaitForMessageBox(200));
    QCOMPARE(WriteProtect(), std::nullopt);
    QCOMPARE(Setting(names_.accessValue), NoneText());
    QVERIFY(ShowsOpen(Page().AccessControlHeading(), Page().AccessControlSwitch(), text::kAccessControlOpen));
    QVERIFY(UdevadmCalls().isEmpty());

    // Setting the password there lets the switch go ahead.
    QTest::mouseClick(Page().AccessControlSwitch(), Qt::LeftButton);
    // The second click opens the set dialog again. The old field is left unfilled because no
    // password had been stored. Accepting it stores the password and also carries out the lock.
    dialog = qobject_cast<CSetPwdDlg*>(Page().PasswordDialog());
    QVERIFY(dialog);
    dialog->NewPassword()->setText(kPassword);
    dialog->ConfirmPassword()->setText(kPassword);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !Page().PasswordDialog(); }, 2000));
    QVERIFY(VerifyPassword(kPassword, names_));
    QCOMPARE(WriteProtect(), 1u);
    QVERIFY(ShowsLocked(Page().AccessControlHeading(), Page().AccessControlSwitch(), text::kAccessControlLocked));
  }

  void AWrongPasswordGivenUpChangesNothing() {
    QVERIFY(StorePassword(kPassword, names_));
    QTest::mouseClick(Page().DriveLockSwitch(), Qt::LeftButton);
    auto* dialog = qobject_cast<CVerifyPwdDlg*>(Page().PasswordDialog());
    QVERIFY(dialog);
    // "secret" differs from the stored "Secret" only in case. It is refused, and the dialog stays
    // until it is rejected.
    dialog->Password()->setText(QStringLiteral("secret"));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QCOMPARE(testing::AnswerMessageBox(QMessageBox::Ok, 2000), LoadString(text::kWrongPassword));
    dialog->reject();
    QVERIFY(QTest::qWaitFor([&] { return !Page().PasswordDialog(); }, 2000));
    QVERIFY(!testing::WaitForMessageBox(200));
    QCOMPARE(NoDrives(), std::nullopt);
    QCOMPARE(Setting(names_.driveValue), NoneText());
  }

  void AnAttachedUsbDriveRefusesAfterThePassword() {
    QVERIFY(StorePassword(kPassword, names_));
    const QString stick = system_->AddVolume(QStringLiteral("STICK"));
    // Merge tells the page's drive list about the stick's letter.
    drives_->Merge(QString(system_->LetterOf(stick)));
    QVERIFY(ClickWithPassword(Page().DriveLockSwitch()));
    // The password is accepted first, and only then does the attached stick stop the lock: nothing
    // is written and no rules file is created.
    QCOMPARE(testing::AnswerMessageBox(QMessageBox::Ok, 2000), Shown(text::kRemoveUsbDrives));
    QCOMPARE(NoDrives(), std::nullopt);
    QCOMPARE(WriteProtect(), std::nullopt);
    QCOMPARE(Setting(names_.driveValue), NoneText());
    QVERIFY(ShowsOpen(Page().DriveLockHeading(), Page().DriveLockSwitch(), text::kDriveLockOpen));
    QVERIFY(RulesFile().isEmpty());

    // Once the stick is gone the switch goes ahead.
    system_->PullOut(stick);
    QVERIFY(ClickWithPassword(Page().DriveLockSwitch()));
    QCOMPARE(testing::AnswerMessageBox(QMessageBox::Ok, 2000), Shown(text::kRestartNeeded));
    QCOMPARE(Setting(names_.driveValue), QStringLiteral("lock"));
  }

  void TheAccessControlLocksAndUnlocks() {
    QVERIFY(StorePassword(kPassword, names_));
    CUSBManageChildDlg& page = Page();
    QVERIFY(ClickWithPassword(page.AccessControlSwitch()));
    // Locking the access control shows no restart message and leaves the drive values untouched.
    QVERIFY(!testing::WaitForMessageBox(200));  // no restart message after the access control
    QCOMPARE(WriteProtect(), 1u);
    QCOMPARE(Setting(names_.accessValue), QStringLiteral("lock"));
    QCOMPARE(NoDrives(), std::nullopt);
    QVERIFY(ShowsLocked(page.AccessControlHeading(), page.AccessControlSwitch(), text::kAccessControlLocked));
    QCOMPARE(page.AccessControlSwitch()->accessibleName(),
             LoadString(text::kUnlock) + QLatin1Char(' ') + LoadString(text::kAccessControlTitle).trimmed());
    QCOMPARE(page.AccessControlHeading()->accessibleDescription(), LoadString(text::kAccessControlLocked).trimmed());
    // The access-control rules make block devices read-only but do not hide them from UDisks.
    QVERIFY(RulesFile().contains("RUN+=\"/sbin/blockdev --setro $devnode\""));
    QVERIFY(!RulesFile().contains("UDISKS_IGNORE"));
    QCOMPARE(UdevadmCalls(), kReload);

    QVERIFY(ClickWithPassword(page.AccessControlSwitch()));
    // Unlocking writes "unlock" rather than removing the setting, deletes the rules file and
    // reloads udev again, so the calls add up to two sets.
    QCOMPARE(WriteProtect(), 0u);
    QCOMPARE(Setting(names_.accessValue), QStringLiteral("unlock"));
    QVERIFY(ShowsOpen(page.AccessControlHeading(), page.AccessControlSwitch(), text::kAccessControlOpen));
    QVERIFY(!QFile::exists(UsbStorageRulesFile()));
    QCOMPARE(UdevadmCalls(), kReload + kReload);
  }

  void TheDriveLockHidesTheLettersNotInUse() {
    QVERIFY(StorePassword(kPassword, names_));
    // Two fixed disks take letters in use, which the drive lock leaves visible.
    AddComputerDisk(QStringLiteral("SYSTEM"));  // C:
    AddComputerDisk(QStringLiteral("DATA"));    // D:
    CUSBManageChildDlg& page = Page();
    QVERIFY(ClickWithPassword(page.DriveLockSwitch()));
    // The restart message comes as an information box.
    QMessageBox* box = testing::WaitForMessageBox(2000);
    QVERIFY(box);
    QCOMPARE(box->icon(), QMessageBox::Information);
    QCOMPARE(testing::AnswerMessageBox(), Shown(text::kRestartNeeded));
    // The same mask goes into both drive values, and it is fixed by the two disks added above.
    QCOMPARE(NoDrives(), 0xFFFFFFF3u);
    QCOMPARE(NoViewOnDrive(), 0xFFFFFFF3u);
    QCOMPARE(WriteProtect(), 1u);
    QCOMPARE(Setting(names_.driveValue), QStringLiteral("lock"));
    QVERIFY(ShowsLocked(page.DriveLockHeading(), page.DriveLockSwitch(), text::kDriveLockLocked));
    // The drive-lock rules carry both the read-only step and UDISKS_IGNORE.
    QVERIFY(RulesFile().contains("--setro") && RulesFile().contains("ENV{UDISKS_IGNORE}=\"1\""));
    QCOMPARE(UdevadmCalls(), kReload);

    QVERIFY(ClickWithPassword(page.DriveLockSwitch()));
    QCOMPARE(testing::AnswerMessageBox(), Shown(text::kRestartNeeded));
    // Unlocking clears both drive values and the write protection to 0 and deletes the rules file.
    QCOMPARE(NoDrives(), 0u);
    QCOMPARE(NoViewOnDrive(), 0u);
    QCOMPARE(WriteProtect(), 0u);
    QCOMPARE(Setting(names_.driveValue), QStringLiteral("unlock"));
    QVERIFY(ShowsOpen(page.DriveLockHeading(), page.DriveLockSwitch(), text::kDriveLockOpen));
    QVERIFY(!QFile::exists(UsbStorageRulesFile()));
  }

  void UnlockingTheDriveLockKeepsTheAccessControlLocked() {
    QVERIFY(StorePassword(kPassword, names_));
    CUSBManageChildDlg& page = Page();
    QVERIFY(ClickWithPassword(page.AccessControlSwitch()));
    QVERIFY(ClickWithPassword(page.DriveLockSwitch()));
    QCOMPARE(testing::AnswerMessageBox(), Shown(text::kRestartNeeded));
    QVERIFY(ClickWithPassword(page.DriveLockSwitch()));
    QCOMPARE(testing::AnswerMessageBox(), Shown(text::kRestartNeeded));
    // Unlocking the drive lock keeps the write protection at 1, because the access control is
    // still locked.
    QCOMPARE(WriteProtect(), 1u);
    // OnShown rereads the stored states, so the checks below reflect the hive and not just the
    // results of the clicks.
    page.OnShown();
    QVERIFY(ShowsLocked(page.AccessControlHeading(), page.AccessControlSwitch(), text::kAccessControlLocked));
    QVERIFY(ShowsOpen(page.DriveLockHeading(), page.DriveLockSwitch(), text::kDriveLockOpen));
    // The rules are rewritten with the read-only step only, without the drive lock's
    // UDISKS_IGNORE.
    QVERIFY(RulesFile().contains("--setro"));
    QVERIFY(!RulesFile().contains("UDISKS_IGNORE"));
  }

  void TheAccessControlCantBeSwitchedWhileTheDriveLockIsOn() {
    QVERIFY(StorePassword(kPassword, names_));
    // The drive lock is written as already on, so clicking the access control refuses with
    // kDriveLockIsOn before any password dialog.
    WriteSetting(names_.driveValue, QStringLiteral("lock"));
    QTest::mouseClick(Page().AccessControlSwitch(), Qt::LeftButton);
    QVERIFY(!Page().PasswordDialog());
    QCOMPARE(testing::AnswerMessageBox(QMessageBox::Ok, 2000), Shown(text::kDriveLockIsOn));
    QCOMPARE(WriteProtect(), std::nullopt);
  }

  void AHandWrittenLockShowsLockedAndItsSwitchUnlocks() {
    QVERIFY(StorePassword(kPassword, names_));
    // "LOCK" in capitals still reads as locked, and its switch offers Unlock.
    WriteSetting(names_.accessValue, QStringLiteral("LOCK"));
    CUSBManageChildDlg& page = Page();
    QVERIFY(ShowsLocked(page.AccessControlHeading(), page.AccessControlSwitch(), text::kAccessControlLocked));
    QVERIFY(ClickWithPassword(page.AccessControlSwitch()));
    QCOMPARE(Setting(names_.accessValue), QStringLiteral("unlock"));
    QCOMPARE(WriteProtect(), 0u);
    QVERIFY(ShowsOpen(page.AccessControlHeading(), page.AccessControlSwitch(), text::kAccessControlOpen));
  }

  void ALockWhoseRulesCantBeWrittenShowsTheFailure() {
    QVERIFY(StorePassword(kPassword, names_));
    // The rules folder is set to lie under a regular file, so it cannot be created. The lock then
    // shows kOperationFailed, stays open and writes no setting.
    const QString blocker = home_->Root() + QStringLiteral("/a-file");
    QVERIFY(testing::WriteFile(blocker, {}));
    testing::ScopedEnvironment environment;
    environment.Set("PYLONDEX_UDEV_RULES_DIR", blocker + QStringLiteral("/rules.d"));
    QVERIFY(ClickWithPassword(Page().AccessControlSwitch()));
    QCOMPARE(testing::AnswerMessageBox(QMessageBox::Ok, 2000), Shown(text::kOperationFailed));
    QVERIFY(ShowsOpen(Page().AccessControlHeading(), Page().AccessControlSwitch(), text::kAccessControlOpen));
    QCOMPARE(Setting(names_.accessValue), NoneText());
  }

  void WithoutUdevadmTheLockStillHoldsItsRules() {
    udevadm_.reset();  // puts PATH back before the next one changes it
    // An Absent udevadm means the reload cannot run.
    udevadm_ = std::make_unique<testing::FakeUdevadm>(testing::FakeUdevadm::Kind::Absent);
    QVERIFY(StorePassword(kPassword, names_));
    QVERIFY(ClickWithPassword(Page().AccessControlSwitch()));
    // Joining the workers lets any reload outcome surface before checking that no message box
    // came. The lock and its rules still stand.
    workers_->JoinAll();
    QVERIFY(!testing::WaitForMessageBox(200));
    QVERIFY(ShowsLocked(Page().AccessControlHeading(), Page().AccessControlSwitch(), text::kAccessControlLocked));
    QVERIFY(RulesFile().contains("--setro"));
  }

  void TheMainWindowShowsTheStatesAsItShowsThePage() {
    WriteSetting(names_.accessValue, QStringLiteral("lock"));
    // "Lock" in mixed case is read as locked, like "lock".
    WriteSetting(names_.driveValue, QStringLiteral("Lock"));
    CPylondexDlg window(testing::QuietWindowSetup());
    // The page exists inside the window before it is shown. Until ShowPage it still shows the
    // access control open, even though the setting says "lock".
    auto* page = qobject_cast<CUSBManageChildDlg*>(window.Page(page::kDataProtection));
    QVERIFY(page);
    QVERIFY(ShowsOpen(page->AccessControlHeading(), page->AccessControlSwitch(), text::kAccessControlOpen));
    window.ShowPage(page::kDataProtection);
    QVERIFY(ShowsLocked(page->AccessControlHeading(), page->AccessControlSwitch(), text::kAccessControlLocked));
    QVERIFY(ShowsLocked(page->DriveLockHeading(), page->DriveLockSwitch(), text::kDriveLockLocked));
  }
};

}  // namespace pylondex

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(pylondex::UsbManagePageTest)
#include "usb_manage_page_test.moc"
