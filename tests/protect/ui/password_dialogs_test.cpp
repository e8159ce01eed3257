// The dialogs that set, change and ask for the protection password, against a machine hive in a
// temporary folder.
#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <utility>

#include "admin/local_changes.h"
#include "platform/ui/ui_thread.h"
#include "protect/passwords.h"
#include "protect/ui/password_dialogs.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/ui_test_helpers.h"

namespace pylondex {

namespace {

// Types the three texts and presses OK; answers the message shown, or a null text when none came.
QString SubmitSet(CSetPwdDlg& dialog, const QString& old, const QString& fresh, const QString& confirm) {
  // Each call fills all three fields before the click, so every submission replaces whatever an
  // earlier one left in the dialog.
  dialog.OldPassword()->setText(old);
  dialog.NewPassword()->setText(fresh);
  dialog.ConfirmPassword()->setText(confirm);
  QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  // A dialog still visible after OK has refused the input and is showing a message box.
  // AnswerMessageBox presses OK on it within 2000 ms and returns its text. A dialog that closed
  // yields a null QString, so callers tell acceptance apart with isNull rather than isEmpty.
  return dialog.isVisible() ? testing::AnswerMessageBox(QMessageBox::Ok, 2000) : QString();
}

// Works like SubmitSet, for the single field of the verify dialog.
QString SubmitVerify(CVerifyPwdDlg& dialog, const QString& typed) {
  dialog.Password()->setText(typed);
  QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  return dialog.isVisible() ? testing::AnswerMessageBox(QMessageBox::Ok, 2000) : QString();
}

}  // namespace

// init gives every test function a fresh TempHome, so the machine hive starts without a stored
// password.
class PasswordDialogsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::TempHome> home_;
  // Created after home_ in init and destroyed before it in cleanup, so its lifetime sits inside
  // the temporary home's.
  std::unique_ptr<UiHandOverScope> handOver_;
  // The default setting names, passed to the StorePassword, IsPasswordSet and VerifyPassword calls
  // the tests make directly.
  RegistrySettingNames names_;
  // Handed to each dialog's constructor. Unlike home_, it is not rebuilt between test functions.
  LocalChanges changes_;

 private slots:
  // QtTest calls init before each test function and cleanup after each one.
  void init() {
    home_ = std::make_unique<testing::TempHome>();
    handOver_ = std::make_unique<UiHandOverScope>();
  }
  void cleanup() {
    // Released in the reverse order of creation.
    handOver_.reset();
    home_.reset();
  }

  // A screen reader names each field by the label beside it.
  void EveryFieldIsNamedByItsLabel() {
    // IsPasswordSet is read once, at construction, and decides whether the dialog asks for an old
    // password.
    CSetPwdDlg set(changes_, IsPasswordSet(names_));
    CVerifyPwdDlg verify(changes_);
    // Pairs each field with the text id of its label. The expected accessible name is the label
    // text trimmed of surrounding whitespace.
    const std::pair<QLineEdit*, int> fields[] = {{set.OldPassword(), text::kOldPassword},
                                                 {set.NewPassword(), text::kNewPassword},
                                                 {set.ConfirmPassword(), text::kConfirmPassword},
                                                 {verify.Password(), text::kPassword}};
    for (const auto& [field, label] : fields) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
      QVERIFY(accessible);
      QCOMPARE(accessible->text(QAccessible::Name), LoadString(label).trimmed());
    }
  }

  void SettingTheFirstPasswordAsksForNoOldOne() {
    // No password is stored in a fresh home, so the dialog is the first-password form: HadPassword
    // is false and the old field is disabled.
    CSetPwdDlg dialog(changes_, IsPasswordSet(names_));
    dialog.show();
    QVERIFY(!dialog.HadPassword());
    QVERIFY(!dialog.OldPassword()->isEnabled());
    QCOMPARE(dialog.windowTitle(), LoadString(text::kSetPasswordTitle).trimmed());
    for (QLineEdit* edit : {dialog.OldPassword(), dialog.NewPassword(), dialog.ConfirmPassword()})
      QCOMPARE(edit->echoMode(), QLineEdit::Password);

    // An empty new password, and a missing confirmation, are both refused with the wrong-password
    // text rather than the differ text. "Secret" against "secret" differs only in case and gets
    // kPasswordsDiffer, so the comparison is case sensitive.
    QCOMPARE(SubmitSet(dialog, {}, {}, {}), LoadString(text::kWrongPassword));
    QCOMPARE(SubmitSet(dialog, {}, QStringLiteral("Secret"), {}), LoadString(text::kWrongPassword));
    QCOMPARE(SubmitSet(dialog, {}, QStringLiteral("Secret"), QStringLiteral("secret")), LoadString(text::kPasswordsDiffer));
    // A refusal leaves the dialog open and keeps what was typed, and nothing reaches the hive.
    QVERIFY(dialog.isVisible());  // still open, with what was typed
    QCOMPARE(dialog.NewPassword()->text(), QStringLiteral("Secret"));
    QVERIFY(!IsPasswordSet(names_));

    // The spy is created just before the good submission, so a count of 1 means exactly this click
    // accepted.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QVERIFY(SubmitSet(dialog, {}, QStringLiteral("Secret"), QStringLiteral("Secret")).isNull());
    QCOMPARE(accepted.count(), 1);
    QVERIFY(dialog.PasswordChanged());
    QVERIFY(VerifyPassword(QStringLiteral("Secret"), names_));
  }

  void ChangingThePasswordNeedsTheOldOneExactly() {
    // With a password stored first, the dialog becomes the change form, with the old field
    // enabled.
    QVERIFY(StorePassword(QStringLiteral("Old"), names_));
    CSetPwdDlg dialog(changes_, IsPasswordSet(names_));
    dialog.show();
    QVERIFY(dialog.HadPassword());
    QVERIFY(dialog.OldPassword()->isEnabled());
    // An empty old password and "old" in lower case are both refused, and the stored "Old" is left
    // untouched. Only the exact value then replaces it, after which "New" verifies and "Old" no
    // longer does.
    QCOMPARE(SubmitSet(dialog, {}, QStringLiteral("New"), QStringLiteral("New")), LoadString(text::kWrongPassword));
    QCOMPARE(SubmitSet(dialog, QStringLiteral("old"), QStringLiteral("New"), QStringLiteral("New")), LoadString(text::kWrongPassword));
    QVERIFY(VerifyPassword(QStringLiteral("Old"), names_));
    QVERIFY(SubmitSet(dialog, QStringLiteral("Old"), QStringLiteral("New"), QStringLiteral("New")).isNull());
    QVERIFY(VerifyPassword(QStringLiteral("New"), names_));
    QVERIFY(!VerifyPassword(QStringLiteral("Old"), names_));
  }

  // The limit is 55 characters. One more 'p' (56) is refused with kPasswordNotStored rather than
  // kWrongPassword, and nothing is stored. The 55-character password is then accepted and
  // verifies.
  void APasswordOfFiftyFiveCharactersIsTheLongest() {
    const QString longest(55, QLatin1Char('p'));
    CSetPwdDlg dialog(changes_, IsPasswordSet(names_));
    dialog.show();
    const QString tooLong = longest + QLatin1Char('p');
    QCOMPARE(SubmitSet(dialog, {}, tooLong, tooLong), LoadString(text::kPasswordNotStored));
    QVERIFY(!IsPasswordSet(names_));
    QVERIFY(SubmitSet(dialog, {}, longest, longest).isNull());
    QVERIFY(VerifyPassword(longest, names_));
  }

  void CancelChangesNothing() {
    QVERIFY(StorePassword(QStringLiteral("Kept"), names_));
    CSetPwdDlg dialog(changes_, IsPasswordSet(names_));
    dialog.show();
    dialog.OldPassword()->setText(QStringLiteral("Kept"));
    dialog.NewPassword()->setText(QStringLiteral("Other"));
    dialog.ConfirmPassword()->setText(QStringLiteral("Other"));
    // Escape rejects the dialog even though the new fields match, and the stored "Kept" still
    // verifies afterwards.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.result(), static_cast<int>(QDialog::Rejected));
    QVERIFY(VerifyPassword(QStringLiteral("Kept"), names_));
  }

  void WithoutAdministrativeRightsThePasswordStays() {
    QVERIFY(StorePassword(QStringLiteral("Old"), names_));
    // RunWithoutWriteRights runs the lambda without write rights to the machine hive folder and
    // returns the lambda's text. The lambda returns an empty text on success or a description of
    // what went wrong, which QVERIFY2 then prints.
    const QString report = testing::RunWithoutWriteRights(home_->Root(), home_->MachineHiveDir(), [this] {
      // "Old" was stored before the rights were taken, so the dialog built in here is the change
      // form.
      CSetPwdDlg dialog(changes_, IsPasswordSet(names_));
      dialog.show();
      const QString message = SubmitSet(dialog, QStringLiteral("Old"), QStringLiteral("New"), QStringLiteral("New"));
      // The box shows the text's CR LF line breaks as plain ones.
      return message == LoadString(text::kNoAdminRights).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) ? QString() : QStringLiteral("message: ") + message;
    });
    QVERIFY2(report.isEmpty(), qPrintable(report));
    // The failed write leaves the old password in place.
    QVERIFY(VerifyPassword(QStringLiteral("Old"), names_));
  }

  void VerifyingAcceptsOnlyTheStoredPassword() {
    QVERIFY(StorePassword(QStringLiteral("Secret"), names_));
    CVerifyPwdDlg dialog(changes_);
    dialog.show();
    QCOMPARE(dialog.Password()->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.windowTitle(), LoadString(text::kVerifyPasswordTitle).trimmed());
    // "secret" differs only in case and an empty entry is also refused. Both leave the dialog
    // open, and only the exact "Secret" accepts it, once.
    QCOMPARE(SubmitVerify(dialog, QStringLiteral("secret")), LoadString(text::kWrongPassword));
    QCOMPARE(SubmitVerify(dialog, {}), LoadString(text::kWrongPassword));
    QVERIFY(dialog.isVisible());
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QVERIFY(SubmitVerify(dialog, QStringLiteral("Secret")).isNull());
    QCOMPARE(accepted.count(), 1);
  }

  void WithoutAPasswordVerifyingAcceptsNothing() {
    CVerifyPwdDlg dialog(changes_);
    dialog.show();
    // With no password stored, neither an empty entry nor any text is accepted, so an empty field
    // does not match an absent password.
    QCOMPARE(SubmitVerify(dialog, {}), LoadString(text::kWrongPassword));
    QCOMPARE(SubmitVerify(dialog, QStringLiteral("none")), LoadString(text::kWrongPassword));
  }
};

}  // namespace pylondex

// QTEST_MAIN supplies main, which runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(pylondex::PasswordDialogsTest)
#include "password_dialogs_test.moc"
