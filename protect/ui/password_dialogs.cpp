/*
 * Builds the set-password and verify-password dialogs, and the functions that open them without a
 * nested event loop. Each entry point first asks the helper, through ProtectedChanges, whether a
 * password is set. It then opens one dialog in the caller's slot and runs the caller's callback
 * only when that dialog emits accepted. Inside the dialogs, accept() greys OK and sends the typed
 * text to the helper. The later answer either ends the dialog or calls Refuse, which re-enables OK
 * and shows a message while the dialog stays open. The slot is a QPointer that turns null once the
 * dialog, deleted on close, is gone.
 */
#include "protect/ui/password_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/ui_thread.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/images.h"
#include "res/ui/look.h"

namespace pylondex {

namespace {


// A field that shows masks instead of the typed characters, with `name` as its object name.
QLineEdit* MaskedEdit(QWidget* parent, const QString& name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMinimumWidth(look::DialogUnitsX(210));  // wide enough for the title bar to show the whole title
  // A password reads left to right, whatever the window's direction.
  edit->setLayoutDirection(Qt::LeftToRight);
  return edit;
}

// A row of the form: the label, and the field named after it for screen readers (the toolkit does
// not name a password field by the label beside it).
void AddLabelledRow(QFormLayout* form, QWidget* parent, int labelText, QLineEdit* field) {
  const QString label = LoadString(labelText).trimmed();
  form->addRow(new QLabel(label, parent), field);
  field->setAccessibleName(label);
}

// OK and Cancel, with their own texts; OK is the button Enter presses.
QDialogButtonBox* OkCancel(QDialog* dialog, int okText, int cancelText, QPushButton*& ok) {
  auto* buttons = new QDialogButtonBox(dialog);
  ok = buttons->addButton(LoadString(okText), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(LoadString(cancelText), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// The title, minimum width, icon and removed context-help button that both dialogs share.
void PrepareDialog(QDialog* dialog, int titleText) {
  dialog->setWindowTitle(LoadString(titleText).trimmed());
  dialog->setMinimumWidth(look::DialogUnitsX(250));  // room for the title in the frame
  dialog->setWindowIcon(ApplicationIcon());
  dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

}  // namespace

CSetPwdDlg::CSetPwdDlg(ProtectedChanges& changes, bool hadPassword, QWidget* parent)
    : QDialog(parent), changes_(changes), hadPassword_(hadPassword) {
  setObjectName(QStringLiteral("SetPasswordDialog"));
  PrepareDialog(this, text::kSetPasswordTitle);
  // All three fields are made even when no password is set; the old one is then only disabled.
  old_ = MaskedEdit(this, QStringLiteral("OldPassword"));
  new_ = MaskedEdit(this, QStringLiteral("NewPassword"));
  confirm_ = MaskedEdit(this, QStringLiteral("ConfirmPassword"));

  auto* form = new QFormLayout;
  AddLabelledRow(form, this, text::kOldPassword, old_);
  AddLabelledRow(form, this, text::kNewPassword, new_);
  AddLabelledRow(form, this, text::kConfirmPassword, confirm_);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // a dialog of fixed content: nothing to resize
  layout->addLayout(form);
  layout->addSpacing(look::DialogUnitsY(6));
  layout->addWidget(OkCancel(this, text::kSetPasswordOk, text::kSetPasswordCancel, ok_));

  // The old password is asked for only when there is one.
  old_->setEnabled(hadPassword_);
  (hadPassword_ ? old_ : new_)->setFocus();
}

// Empty until the helper reported the password stored, because passwordChanged_ is set only on
// Done. A cancelled or refused dialog therefore gives no text.
QString CSetPwdDlg::NewPasswordSet() const { return passwordChanged_ ? new_->text() : QString(); }

// Every refusal re-enables OK so the entry can be corrected and sent again; the dialog stays open
// with the fields as typed.
void CSetPwdDlg::Refuse(int textId) {
  ok_->setEnabled(true);
  if (textId == text::kHelperUnavailable) TellHelperUnavailable(this);
  else OpenMessage(this, LoadString(textId));
}

void CSetPwdDlg::accept() {
  if (!ok_->isEnabled()) return;  // the helper is still answering
  // With no password set there is nothing to verify, so the new password is checked at once.
  if (!hadPassword_) return CheckNewPassword();
  // An empty old password is refused here, without asking the helper.
  if (old_->text().isEmpty()) return Refuse(text::kWrongPassword);
  // OK stays grey until the answer comes, so the check above drops any further press.
  ok_->setEnabled(false);
  // Only Done goes on to the new password. OK stays grey through that step unless CheckNewPassword
  // refuses, which turns it back on.
  changes_.VerifyPassword(old_->text(), this, [this](ChangeOutcome outcome) {
    if (outcome == ChangeOutcome::Unavailable) return Refuse(text::kHelperUnavailable);
    if (outcome != ChangeOutcome::Done) return Refuse(text::kWrongPassword);
    CheckNewPassword();
  });
}

void CSetPwdDlg::CheckNewPassword() {
  const QString newText = new_->text();
  const QString confirmText = confirm_->text();
  // Both new fields must hold text; an empty one gets the wrong-password message, not a message of
  // its own.
  if (newText.isEmpty() || confirmText.isEmpty()) return Refuse(text::kWrongPassword);
  if (newText != confirmText) return Refuse(text::kPasswordsDiffer);
  ok_->setEnabled(false);
  // The old text is sent even when no password was set, although its field is then disabled.
  changes_.SetPassword(old_->text(), newText, this, [this](ChangeOutcome outcome) {
    switch (outcome) {
      case ChangeOutcome::Done:
        ok_->setEnabled(true);
        // This must be set before QDialog::accept, because that call emits accepted and the
        // handler from OpenSetDialog reads NewPasswordSet at once.
        passwordChanged_ = true;
        QDialog::accept();
        return;
      case ChangeOutcome::Refused:
        return Refuse(text::kNoAdminRights);
      case ChangeOutcome::WrongPassword:
        return Refuse(text::kWrongPassword);
      case ChangeOutcome::Unavailable:
        return Refuse(text::kHelperUnavailable);
      // Any other outcome means the password was not stored.
      default:
        return Refuse(text::kPasswordNotStored);
    }
  });
}

CVerifyPwdDlg::CVerifyPwdDlg(ProtectedChanges& changes, QWidget* parent) : QDialog(parent), changes_(changes) {
  setObjectName(QStringLiteral("VerifyPasswordDialog"));
  PrepareDialog(this, text::kVerifyPasswordTitle);
  password_ = MaskedEdit(this, QStringLiteral("Password"));

  auto* prompt = new QLabel(LoadString(text::kVerifyPasswordPrompt), this);
  prompt->setWordWrap(true);
  auto* form = new QFormLayout;
  AddLabelledRow(form, this, text::kPassword, password_);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // a dialog of fixed content: nothing to resize
  layout->addWidget(prompt);
  layout->addSpacing(look::DialogUnitsY(4));
  layout->addLayout(form);
  layout->addSpacing(look::DialogUnitsY(6));
  layout->addWidget(OkCancel(this, text::kVerifyPasswordOk, text::kVerifyPasswordCancel, ok_));
  password_->setFocus();
}

// QDialog::done sets result() before it emits accepted, so the action connected to accepted gets
// the text. Any other end gives an empty text.
QString CVerifyPwdDlg::AcceptedPassword() const { return result() == Accepted ? password_->text() : QString(); }

void CVerifyPwdDlg::accept() {
  if (!ok_->isEnabled()) return;  // the helper is still answering
  // Unlike the set dialog, an empty entry is not refused here; it is sent to the helper.
  ok_->setEnabled(false);
  changes_.VerifyPassword(password_->text(), this, [this](ChangeOutcome outcome) {
    // OK comes back on every answer. Only Done ends the dialog; any answer other than Unavailable
    // shows the wrong-password message and leaves the dialog open.
    ok_->setEnabled(true);
    if (outcome == ChangeOutcome::Done) return QDialog::accept();
    if (outcome == ChangeOutcome::Unavailable) return TellHelperUnavailable(this);
    OpenMessage(this, LoadString(text::kWrongPassword));
  });
}

void TellHelperUnavailable(QWidget* parent) { OpenMessage(parent, LoadString(text::kHelperUnavailable)); }

void OpenPasswordDialog(QPointer<QDialog>& slot, const std::function<QDialog*()>& make, QObject* context,
                        std::function<void()> onAccepted) {
  // A dialog already open in this slot is only raised and `make` is not called, which is why
  // callers may pass an empty one in that case.
  if (slot) {
    slot->raise();
    slot->activateWindow();
    return;
  }
  QDialog* dialog = make();
  // Once the dialog is deleted on close, the QPointer in `slot` turns null and the next call
  // builds a new dialog.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Because the connection has `context`, the handler is dropped if that object is destroyed
  // first.
  if (onAccepted) QObject::connect(dialog, &QDialog::accepted, context, std::move(onAccepted));
  slot = dialog;
  // open() shows the dialog window-modal and returns at once, with no nested event loop as exec()
  // would run.
  dialog->open();
}

namespace {

// Asks the helper once whether a password is set, then hands the answer on, unless a dialog opened
// in `slot` meanwhile (it is brought forward instead).
void WithPasswordState(QPointer<QDialog>& slot, QWidget* parent, QObject* context, ProtectedChanges& changes,
                       std::function<void(ChangeOutcome, bool set, QWidget* owner)> onAnswer) {
  // When a dialog is already open, the helper is not asked and that dialog is raised.
  if (slot) return OpenPasswordDialog(slot, {}, context);
  // Tracked so that a parent destroyed while the helper answers reaches onAnswer as null.
  QPointer<QWidget> owner(parent);
  // `slot` is captured by reference, so it has to outlive the helper's answer.
  changes.AskPasswordSet(context, [&slot, owner, context, onAnswer = std::move(onAnswer)](ChangeOutcome outcome,
                                                                                          bool set) {
    // Checked again because two calls made before the first answer both ask the helper. The first
    // answer opens the dialog and the second only raises it.
    if (slot) return OpenPasswordDialog(slot, {}, context);
    onAnswer(outcome, set, owner);
  });
}

void OpenSetDialog(QPointer<QDialog>& slot, ProtectedChanges& changes, bool hadPassword, QWidget* owner,
                   QObject* context, std::function<void(const QString& password)> onSet) {
  CSetPwdDlg* dialog = new CSetPwdDlg(changes, hadPassword, owner);
  // The dialog exists before this call, and `make` only hands it over. onSet runs after accepted,
  // with the password the helper stored.
  OpenPasswordDialog(slot, [dialog] { return dialog; }, context, [dialog, onSet = std::move(onSet)] {
    if (onSet) onSet(dialog->NewPasswordSet());
  });
}

void OpenVerifyDialog(QPointer<QDialog>& slot, ProtectedChanges& changes, QWidget* owner, QObject* context,
                      std::function<void(const QString& password)> action) {
  CVerifyPwdDlg* dialog = new CVerifyPwdDlg(changes, owner);
  // `action` runs only after OK; a cancelled verify dialog never calls it.
  OpenPasswordDialog(slot, [dialog] { return dialog; }, context,
                     [dialog, action = std::move(action)] { action(dialog->AcceptedPassword()); });
}

}  // namespace

void OpenSetPasswordDialog(QPointer<QDialog>& slot, ProtectedChanges& changes, QWidget* parent, QObject* context,
                           std::function<void(const QString& password)> onSet) {
  WithPasswordState(slot, parent, context, changes,
                    [&slot, &changes, context, onSet = std::move(onSet)](ChangeOutcome outcome, bool set, QWidget* owner) {
                      // Any answer other than Done is reported as the helper being unreachable.
                      // `set` decides whether the old password is asked for.
                      if (outcome != ChangeOutcome::Done) return TellHelperUnavailable(owner);
                      OpenSetDialog(slot, changes, set, owner, context, onSet);
                    });
}

void RunWithPassword(QPointer<QDialog>& slot, ProtectedChanges& changes, QWidget* parent, QObject* context,
                     std::function<void(const QString& password)> action) {
  WithPasswordState(slot, parent, context, changes,
                    [&slot, &changes, context, action = std::move(action)](ChangeOutcome outcome, bool set, QWidget* owner) {
                      // If the helper gave no answer or no password is set, the action runs at
                      // once with an empty text and no dialog opens.
                      if (outcome != ChangeOutcome::Done || !set) return action(QString());
                      OpenVerifyDialog(slot, changes, owner, context, action);
                    });
}

void RunWithPasswordOrSetOne(QPointer<QDialog>& slot, ProtectedChanges& changes, QWidget* parent, QObject* context,
                             std::function<void(const QString& password)> action) {
  WithPasswordState(slot, parent, context, changes,
                    [&slot, &changes, context, action = std::move(action)](ChangeOutcome outcome, bool set, QWidget* owner) {
                      if (outcome != ChangeOutcome::Done) return TellHelperUnavailable(owner);
                      // A password exists: it is verified and then passed on.
                      if (set) return OpenVerifyDialog(slot, changes, owner, context, action);
                      // No password yet: the set dialog opens without the old-password field, and
                      // `action` serves as its onSet, so it gets the new password.
                      OpenSetDialog(slot, changes, false, owner, context, action);
                    });
}

}  // namespace pylondex
