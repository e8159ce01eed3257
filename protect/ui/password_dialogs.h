#pragma once
// The two password dialogs: one sets or changes the protection password, the other asks for it
// before a guarded action (quitting, switching automatic deletion off, the data-protection locks).
// Both end accepted only after success; Cancel changes nothing. A message about a wrong entry
// leaves the dialog open with what was typed.
#include <QDialog>
#include <QPointer>

#include <functional>

#include "protect/settings.h"

class QLineEdit;
class QPushButton;

namespace pylondex {

class CSetPwdDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSetPwdDlg(QWidget* parent = nullptr, RegistrySettingNames names = {});

  // Whether a password was set when the dialog opened (the old password is then asked for), and
  // whether this dialog changed it.
  bool HadPassword() const { return hadPassword_; }
  bool PasswordChanged() const { return passwordChanged_; }

  QLineEdit* OldPassword() const { return old_; }
  QLineEdit* NewPassword() const { return new_; }
  QLineEdit* ConfirmPassword() const { return confirm_; }
  QPushButton* OkButton() const { return ok_; }

 public slots:
  void accept() override;

 private:
  RegistrySettingNames names_;
  QLineEdit* old_ = nullptr;
  QLineEdit* new_ = nullptr;
  QLineEdit* confirm_ = nullptr;
  QPushButton* ok_ = nullptr;
  bool hadPassword_ = false;
  bool passwordChanged_ = false;
};

class CVerifyPwdDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CVerifyPwdDlg(QWidget* parent = nullptr, RegistrySettingNames names = {});

  QLineEdit* Password() const { return password_; }
  QPushButton* OkButton() const { return ok_; }

 public slots:
  void accept() override;

 private:
  RegistrySettingNames names_;
  QLineEdit* password_ = nullptr;
  QPushButton* ok_ = nullptr;
};

// One password dialog at a time per owner, never in a nested loop: a dialog already open in `slot`
// is brought forward; otherwise `make()` gives a new one, which is opened, kept in `slot` while
// open and deleted when it closes. `onAccepted` runs (in `context`) after it ends with OK.
void OpenPasswordDialog(QPointer<QDialog>& slot, const std::function<QDialog*()>& make, QObject* context,
                        std::function<void()> onAccepted = {});

// A guarded action: runs `action` at once when no password is set, else only after the verify
// dialog (made with `parent`) accepts the password.
void RunWithPassword(QPointer<QDialog>& slot, QWidget* parent, QObject* context, std::function<void()> action);

}  // namespace pylondex
