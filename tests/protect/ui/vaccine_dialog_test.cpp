// The vaccination dialog against a machine hive in a temporary folder and drives in a fixture mount
// table; GNOME's setting in a key file of the temporary home.
#include <QAccessible>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "admin/local_changes.h"
#include "platform/drives/usb_drives.h"
#include "platform/registry/registry.h"
#include "platform/ui/my_button.h"
#include "platform/ui/ui_thread.h"
#include "protect/ui/vaccine_dialog.h"
#include "protect/vaccination.h"
#include "res/image_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/look.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_home.h"
#include "tests/support/ui_test_helpers.h"

namespace pylondex {

namespace {

// Reads the NoDriveTypeAutoRun DWORD under the vaccination policy key of the local machine hive. A
// missing key or value reads as 0, so 0 also stands for "never written".
quint32 PolicyValue() {
  platform::RegistryKey key(platform::Hive::LocalMachine);
  quint32 value = 0;
  if (!key.Open(ComputerVaccinationNames().policyKey) || !key.ReadDword(QStringLiteral("NoDriveTypeAutoRun"), value))
    return 0;
  return value;
}

// A message box's text as the box shows it: CR LF as plain line breaks.
QString Shown(int textId) { return LoadString(textId).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// Clicks the button and answers the message box that comes; a null text when none came.
QString ClickForMessage(QPushButton* button, int timeoutMs = 3000) {
  // Waits up to timeoutMs, 3000 by default, for the box. A null text means none came.
  QTest::mouseClick(button, Qt::LeftButton);
  return testing::AnswerMessageBox(QMessageBox::Ok, timeoutMs);
}

}  // namespace

class VaccineDialogTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::TempHome> home_;
  std::unique_ptr<testing::FixtureSystem> system_;
  std::unique_ptr<UsbDriveList> drives_;
  // Set up in init, it unsets PYLONDEX_WINVER and selects the keyfile GSettings backend for each
  // test.
  std::unique_ptr<testing::ScopedEnvironment> environment_;
  std::unique_ptr<UiHandOverScope> handOver_;
  std::unique_ptr<WorkerThreads> workers_;
  // What the dialog hands an autorun file to; by default the file is simply unlinked.
  AutorunFileRemover removeFile_;
  // Handed to every dialog through Services().
  LocalChanges changes_;

  // The remover goes in as a lambda that calls removeFile_ at call time. A test can therefore
  // replace removeFile_ before building its dialog, and init puts back the plain unlink.
  VaccinationServices Services() {
    return {*workers_, *drives_, [this](const QString& root, const QString& path) { return removeFile_(root, path); }, changes_};
  }

  // Adds a fixture volume, tells drives_ its letter through Merge, and returns the volume's root
  // path.
  QString AttachDrive(const QString& label) {
    const QString root = system_->AddVolume(label);
    drives_->Merge(QString(system_->LetterOf(root)));
    return root;
  }

  // Waits until the worker has read the state, then checks together the texts, caption colour,
  // image, icon and accessible names that follow from one vaccinated flag.
  static void VerifyComputerState(const CUSBVaccineDlg& dialog, bool vaccinated) {
    QTRY_VERIFY(dialog.ComputerStateKnown());  // read on a worker
    QVERIFY(dialog.ComputerButton()->isEnabled());
    QCOMPARE(dialog.ComputerVaccinated(), vaccinated);
    QCOMPARE(dialog.StateButton()->text(),
             LoadString(vaccinated ? text::kComputerVaccinated : text::kComputerNotVaccinated).trimmed());
    QCOMPARE(dialog.StateButton()->CaptionColour(), vaccinated ? look::kCaptionGreen : look::kWarningOrange);
    QCOMPARE(dialog.StateImage(), vaccinated ? image::kVaccinated : image::kNotVaccinated);
    QVERIFY(!dialog.StateButton()->icon().isNull());
    QCOMPARE(dialog.ComputerButton()->text(),
             LoadString(vaccinated ? text::kRemoveComputerVaccine : text::kVaccinateComputer).trimmed());
    QCOMPARE(dialog.StateButton()->accessibleName(), dialog.StateButton()->text());
    QCOMPARE(dialog.ComputerButton()->accessibleName(), dialog.ComputerButton()->text());
  }

 private slots:
  void init() {
    home_ = std::make_unique<testing::TempHome>();
    system_ = std::make_unique<testing::FixtureSystem>();
    drives_ = std::make_unique<UsbDriveList>(system_->Drives());
    environment_ = std::make_unique<testing::ScopedEnvironment>();
    environment_->Unset("PYLONDEX_WINVER");
    environment_->Set("GSETTINGS_BACKEND", QStringLiteral("keyfile"));
    handOver_ = std::make_unique<UiHandOverScope>();
    workers_ = std::make_unique<WorkerThreads>();
    // The default remover deletes the file at the given path and ignores the root.
    removeFile_ = [](const QString&, const QString& path) { return QFile::remove(path); };
  }
  void cleanup() {
    workers_.reset();
    handOver_.reset();
    environment_.reset();
    system_.reset();
    home_.reset();
  }

  void TheDialogShowsItsTextsAndNamesEveryControl() {
    CUSBVaccineDlg dialog(Services());
    dialog.show();
    QCOMPARE(dialog.windowTitle(), LoadString(text::kVaccineTitle).trimmed());
    QCOMPARE(dialog.ComputerHeading()->text(), LoadString(text::kComputerVaccineTitle).trimmed());
    QCOMPARE(dialog.ComputerHeading()->Description(), LoadString(text::kComputerVaccineDescription).trimmed());
    QCOMPARE(dialog.UsbHeading()->text(), LoadString(text::kUsbVaccineTitle).trimmed());
    QCOMPARE(dialog.UsbHeading()->Description(), LoadString(text::kUsbVaccineDescription).trimmed());
    for (CMyButton* heading : {dialog.ComputerHeading(), dialog.UsbHeading()}) {
      QVERIFY(!heading->HoverTracking());
      QCOMPARE(heading->CaptionColour(), look::kHeadingGrey);
    }
    QCOMPARE(dialog.VaccinateUsbButton()->text(), LoadString(text::kVaccinateUsb).trimmed());
    QCOMPARE(dialog.RemoveUsbButton()->text(), LoadString(text::kRemoveUsbVaccine).trimmed());
    VerifyComputerState(dialog, false);

    // Every control has a name for assistive technology, and Enter presses none of them.
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
      // A button without an accessible name fails with its objectName shown.
      QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
      QVERIFY(accessible);
      QCOMPARE(accessible->text(QAccessible::Name), button->accessibleName());
      // Neither autoDefault nor default, so Enter presses no button.
      if (auto* push = qobject_cast<QPushButton*>(button)) QVERIFY(!push->autoDefault() && !push->isDefault());
    }
  }

  void TheDialogIsAsTallAsItsContent() {
    CUSBVaccineDlg dialog(Services());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    int bottom = 0;
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
      // Each child must lie inside the dialog, and bottom tracks the lowest child edge. The gap
      // below it may be at most eight vertical dialog units plus 2 pixels.
      QVERIFY2(dialog.rect().contains(child->geometry()), qPrintable(child->objectName()));  // nothing cut off
      bottom = std::max(bottom, child->geometry().bottom());
    }
    // Below the last row only the dialog's margin: no empty space.
    QVERIFY2(dialog.height() - bottom <= look::DialogUnitsY(8) + 2, qPrintable(QString::number(dialog.height() - bottom)));
    // The headings' descriptions wrap to the dialog's width, never beyond it.
    QVERIFY(dialog.ComputerHeading()->height() >= dialog.ComputerHeading()->heightForWidth(dialog.ComputerHeading()->width()));
  }

  void TheComputerIsVaccinatedAndUnvaccinated() {
    CUSBVaccineDlg dialog(Services());
    dialog.show();
    QTRY_VERIFY(dialog.ComputerStateKnown());
    // Vaccinating brings no message box within 100 ms and writes kAutoRunOffValue.
    QTest::mouseClick(dialog.ComputerButton(), Qt::LeftButton);
    QVERIFY(!testing::WaitForMessageBox(100));
    VerifyComputerState(dialog, true);
    QCOMPARE(PolicyValue(), kAutoRunOffValue);

    // A dialog opened now reads the state from the registry.
    {
      // The second dialog is scoped so that it is destroyed before the first dialog is clicked
      // again.
      CUSBVaccineDlg again(Services());
      VerifyComputerState(again, true);
    }

    // Unvaccinating writes kAutoRunOnValue rather than deleting the value, so PolicyValue does not
    // read 0.
    QTest::mouseClick(dialog.ComputerButton(), Qt::LeftButton);
    QVERIFY(!testing::WaitForMessageBox(100));
    VerifyComputerState(dialog, false);
    QCOMPARE(PolicyValue(), kAutoRunOnValue);
  }

  void ASystemThatNeedsNoVaccinationSaysSo() {
    // With PYLONDEX_WINVER set to 6.1, the click only shows kVaccineNotNeeded: the state stays not
    // vaccinated and nothing is written.
    environment_->Set("PYLONDEX_WINVER", QStringLiteral("6.1"));
    CUSBVaccineDlg dialog(Services());
    dialog.show();
    QTRY_VERIFY(dialog.ComputerStateKnown());
    QCOMPARE(ClickForMessage(dialog.ComputerButton()), Shown(text::kVaccineNotNeeded));
    VerifyComputerState(dialog, false);
    QCOMPARE(PolicyValue(), 0u);
  }

  void WithoutAdministrativeRightsTheRegistryMessage() {
    // Without write rights to the hive, the click must show kRegistryAccessFailed and leave the
    // state not vaccinated. Each lambda return names the first check that failed.
    const QString report = testing::RunWithoutWriteRights(home_->Root(), home_->MachineHiveDir(), [this] {
      CUSBVaccineDlg dialog(Services());
      dialog.show();
      if (!QTest::qWaitFor([&] { return dialog.ComputerStateKnown(); })) return QStringLiteral("no state");
      const QString message = ClickForMessage(dialog.ComputerButton());
      if (message != Shown(text::kRegistryAccessFailed)) return QStringLiteral("message: ") + message;
      return dialog.ComputerVaccinated() ? QStringLiteral("shown as vaccinated") : QString();
    });
    QVERIFY2(report.isEmpty(), qPrintable(report));
    QCOMPARE(PolicyValue(), 0u);
  }

  void UsbDrivesAreVaccinatedAndCleaned() {
    CUSBVaccineDlg dialog(Services());
    dialog.show();
    // With no USB drive attached, both buttons answer kVaccineNoUsbDrive.
    QCOMPARE(ClickForMessage(dialog.VaccinateUsbButton()), Shown(text::kVaccineNoUsbDrive));
    QCOMPARE(ClickForMessage(dialog.RemoveUsbButton()), Shown(text::kVaccineNoUsbDrive));

    const QString stick = AttachDrive(QStringLiteral("STICK"));
    QCOMPARE(ClickForMessage(dialog.VaccinateUsbButton()), Shown(text::kUsbVaccineDone));
    // Vaccinating creates an AUTORUN.INF folder that holds ReadMe.txt.
    QVERIFY(QFileInfo(stick + QStringLiteral("/AUTORUN.INF/ReadMe.txt")).isFile());

    QVERIFY(testing::WriteFile(stick + QStringLiteral("/AUTORUN.INF/mine.txt"), "mine"));
    // A file of the user's own inside AUTORUN.INF makes the removal fail and is kept. Once it is
    // deleted, the removal takes the whole folder.
    QCOMPARE(ClickForMessage(dialog.RemoveUsbButton()), Shown(text::kUsbVaccineFailed));
    QVERIFY(QFileInfo(stick + QStringLiteral("/AUTORUN.INF/mine.txt")).isFile());

    QVERIFY(QFile::remove(stick + QStringLiteral("/AUTORUN.INF/mine.txt")));
    QCOMPARE(ClickForMessage(dialog.RemoveUsbButton()), Shown(text::kUsbVaccineRemoved));
    QVERIFY(!QFileInfo::exists(stick + QStringLiteral("/AUTORUN.INF")));
  }

  void TheComputerStateIsReadOffTheWindowsThread() {
    {
      platform::RegistryKey key(platform::Hive::LocalMachine);
      // The policy is written as vaccinated beforehand. The dialog's computer state below is
      // expected to come out vaccinated only after the script answers.
      QVERIFY(key.Create(ComputerVaccinationNames().policyKey));
      QVERIFY(key.WriteDword(ComputerVaccinationNames().policyValue, kAutoRunOffValue));
    }
    // A settings tool that answers only once the test lets it (within ten seconds).
    QTemporaryDir tools;
    const QString answer = tools.path() + QStringLiteral("/answer");
    // The script polls for the answer file up to 1000 times at 0.01 s, about ten seconds, and then
    // prints true.
    QVERIFY(testing::WriteFile(tools.path() + QStringLiteral("/gsettings"),
                               QStringLiteral("#!/bin/sh\ni=0\nwhile [ ! -e '%1' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                                              "echo true\n").arg(answer).toUtf8()));
    // Owner read and execute, so the shell can run the script.
    QVERIFY(QFile::setPermissions(tools.path() + QStringLiteral("/gsettings"), QFile::ReadOwner | QFile::ExeOwner));
    // Prepended, so this gsettings is found before any other on PATH.
    environment_->Set("PATH", tools.path() + QLatin1Char(':') + QString::fromLocal8Bit(qgetenv("PATH")));

    CUSBVaccineDlg dialog(Services());
    dialog.show();
    // The tool hasn't answered, yet the dialog is up: nothing switchable, no state made up.
    QVERIFY(!dialog.ComputerStateKnown());
    QVERIFY(!dialog.ComputerButton()->isEnabled());
    QVERIFY(dialog.StateButton()->text().isEmpty());
    QVERIFY(testing::WriteFile(answer, ""));
    VerifyComputerState(dialog, true);
  }

  void AHungStickDoesNotHoldUpTheWindow() {
    const QString stick = AttachDrive(QStringLiteral("STICK"));
    QVERIFY(testing::WriteFile(stick + QStringLiteral("/autorun.inf"), "[autorun]"));
    // The quarantine stands still on the stick's file until the test lets it go (or ten seconds pass).
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, release = false, finished = false;
    // The remover sets entered and wakes the test, then blocks until release or for ten seconds,
    // and only then sets finished and deletes the file.
    removeFile_ = [&](const QString&, const QString& path) {
      std::unique_lock lock(mutex);
      entered = true;
      changed.notify_all();
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
      finished = true;
      return QFile::remove(path);
    };
    CUSBVaccineDlg dialog(Services());
    dialog.show();
    QTest::mouseClick(dialog.VaccinateUsbButton(), Qt::LeftButton);
    {
      std::unique_lock lock(mutex);
      // Waiting for entered under the mutex, then finding finished still false, shows the click
      // returned while the removal was still blocked on another thread.
      QVERIFY(changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
      QVERIFY(!finished);  // the click came back while the stick still holds the work up
    }
    // While the work runs, both USB buttons are disabled, and a click on Remove starts nothing.
    QVERIFY(!dialog.VaccinateUsbButton()->isEnabled() && !dialog.RemoveUsbButton()->isEnabled());
    QTest::mouseClick(dialog.RemoveUsbButton(), Qt::LeftButton);  // greyed: nothing starts
    QVERIFY(!testing::WaitForMessageBox(100));
    {
      // release is set under the mutex so the remover's wait sees it, and the notify follows once
      // the lock is dropped.
      std::lock_guard lock(mutex);
      release = true;
    }
    changed.notify_all();
    // The Done message comes only after the remover has returned, and both buttons are enabled
    // again.
    QCOMPARE(testing::AnswerMessageBox(), Shown(text::kUsbVaccineDone));
    QVERIFY(dialog.VaccinateUsbButton()->isEnabled() && dialog.RemoveUsbButton()->isEnabled());
    QVERIFY(QFileInfo(stick + QStringLiteral("/AUTORUN.INF/ReadMe.txt")).isFile());
  }

  void AFailedRemovalIsToldEvenAfterTheDialogClosed() {
    const QString stick = AttachDrive(QStringLiteral("STICK"));
    QVERIFY(testing::WriteFile(stick + QStringLiteral("/autorun.inf"), "[autorun]"));
    // A remover that always fails, so autorun.inf stays on the stick.
    removeFile_ = [](const QString&, const QString&) { return false; };  // the quarantine can't take it
    auto* dialog = new CUSBVaccineDlg(Services());
    dialog->show();
    QTest::mouseClick(dialog->RemoveUsbButton(), Qt::LeftButton);
    // The dialog is deleted right after the click, yet the failure message still appears.
    delete dialog;
    QCOMPARE(testing::AnswerMessageBox(), Shown(text::kUsbVaccineFailed));
    QVERIFY(QFileInfo(stick + QStringLiteral("/autorun.inf")).isFile());
  }

  void OneDialogAtATime() {
    QWidget page;
    page.show();
    QPointer<QDialog> slot;
    // OpenVaccinationDialog fills the QPointer slot with a modal CUSBVaccineDlg parented to the
    // page.
    OpenVaccinationDialog(slot, &page, Services());
    QVERIFY(slot);
    QPointer<QDialog> first = slot;
    QVERIFY(qobject_cast<CUSBVaccineDlg*>(first.data()));
    QVERIFY(first->isModal());
    // A second call while the slot holds a dialog keeps the same one and creates no second child.
    OpenVaccinationDialog(slot, &page, Services());
    QCOMPARE(slot.data(), first.data());
    QCOMPARE(page.findChildren<CUSBVaccineDlg*>().size(), 1);
    // After reject the dialog is destroyed, so both QPointers turn null.
    first->reject();
    QTRY_VERIFY(!first);
    QVERIFY(!slot);
  }
};

}  // namespace pylondex

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(pylondex::VaccineDialogTest)
#include "vaccine_dialog_test.moc"
