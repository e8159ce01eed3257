#include "protect/ui/password_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/ui_thread.h"
#include "protect/passwords.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/images.h"
#include "res/ui/look.h"

namespace pylondex {

namespace {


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

void PrepareDialog(QDialog* dialog, int titleText) {
  dialog->setWindowTitle(LoadString(titleText).trimmed());
  dialog->setMinimumWidth(look::DialogUnitsX(250));  // room for the title in the frame
  dialog->setWindowIcon(ApplicationIcon());
  dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

}  // namespace

CSetPwdDlg::CSetPwdDlg(QWidget* parent, RegistrySettingNames names) : QDialog(parent), names_(std::move(names)) {
  setObjectName(QStringLiteral("SetPasswordDialog"));
  PrepareDialog(this, text::kSetPasswordTitle);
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
  hadPassword_ = IsPasswordSet(names_);
  old_->setEnabled(hadPassword_);
  (hadPassword_ ? old_ : new_)->setFocus();
}

void CSetPwdDlg::accept() {
  const QString oldText = old_->text();
  const QString newText = new_->text();
  const QString confirmText = confirm_->text();
  int problem = 0;
  if (hadPassword_ && (oldText.isEmpty() || !VerifyPassword(oldText, names_))) {
    problem = text::kWrongPassword;
  } else if (newText.isEmpty() || confirmText.isEmpty()) {
    problem = text::kWrongPassword;
  } else if (newText != confirmText) {
    problem = text::kPasswordsDiffer;
  } else if (!ProbeAdminRights()) {
    problem = text::kNoAdminRights;
  } else if (!StorePassword(newText, names_)) {
    problem = text::kPasswordNotStored;
  }
  if (problem != 0) {
    OpenMessage(this, LoadString(problem));
    return;
  }
  passwordChanged_ = true;
  QDialog::accept();
}

CVerifyPwdDlg::CVerifyPwdDlg(QWidget* parent, RegistrySettingNames names) : QDialog(parent), names_(std::move(names)) {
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

void CVerifyPwdDlg::accept() {
  if (VerifyPassword(password_->text(), names_)) {
    QDialog::accept();
    return;
  }
  OpenMessage(this, LoadString(text::kWrongPassword));
}

void OpenPasswordDialog(QPointer<QDialog>& slot, const std::function<QDialog*()>& make, QObject* context,
                        std::function<void()> onAccepted) {
  if (slot) {
    slot->raise();
    slot->activateWindow();
    return;
  }
  QDialog* dialog = make();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (onAccepted) QObject::connect(dialog, &QDialog::accepted, context, std::move(onAccepted));
  slot = dialog;
  dialog->open();
}

void RunWithPassword(QPointer<QDialog>& slot, QWidget* parent, QObject* context, std::function<void()> action) {
  if (!IsPasswordSet(RegistrySettingNames())) {
    action();
    return;
  }
  OpenPasswordDialog(slot, [parent] { return new CVerifyPwdDlg(parent); }, context, std::move(action));
}

}  // namespace pylondex
