#pragma once
// The two password dialogs: one sets or changes the protection password, the other asks for it
// before a guarded action (quitting, switching automatic deletion off, the data-protection locks).
// Both end accepted only after success; Cancel changes nothing. A message about a wrong entry
// leaves the dialog open with what was typed. The password is checked and stored by the privileged
// helper; while it answers, OK is grey.
#include <QDialog>
#include <QPointer>

#include <functional>

#include "protect/protected_changes.h"

class QLineEdit;
class QPushButton;

namespace pylondex {

class CSetPwdDlg : public QDialog {
  Q_OBJECT
 public:
  // `hadPassword`: whether a password is set now (the old password is then asked for).
  CSetPwdDlg(ProtectedChanges& changes, bool hadPassword, QWidget* parent = nullptr);

  bool HadPassword() const { return hadPassword_; }
  // Whether this dialog changed the password, and the password it set.
  bool PasswordChanged() const { return passwordChanged_; }
  QString NewPasswordSet() const;

  QLineEdit* OldPassword() const { return old_; }
  QLineEdit* NewPassword() const { return new_; }
  QLineEdit* ConfirmPassword() const { return confirm_; }
  QPushButton* OkButton() const { return ok_; }

 public slots:
  void accept() override;

 private:
  // The steps after the old password was accepted (or none was needed).
  void CheckNewPassword();
  void Refuse(int textId);

  ProtectedChanges& changes_;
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
  explicit CVerifyPwdDlg(ProtectedChanges& changes, QWidget* parent = nullptr);

  QLineEdit* Password() const { return password_; }
  // The password accepted, once the dialog ended with OK.
  QString AcceptedPassword() const;
  QPushButton* OkButton() const { return ok_; }

 public slots:
  void accept() override;

 private:
  ProtectedChanges& changes_;
  QLineEdit* password_ = nullptr;
  QPushButton* ok_ = nullptr;
};

// One password dialog at a time per owner, never in a nested loop: a dialog already open in `slot`
// is brought forward; otherwise `make()` gives a new one, which is opened, kept in `slot` while
// open and deleted when it closes. `onAccepted` runs (in `context`) after it ends with OK.
void OpenPasswordDialog(QPointer<QDialog>& slot, const std::function<QDialog*()>& make, QObject* context,
                        std::function<void()> onAccepted = {});

// The message that tells the helper can't be reached, on `parent`.
void TellHelperUnavailable(QWidget* parent);

// The set-password dialog, once the helper has said whether a password is set; `onSet` gets the
// new password after it was stored.
void OpenSetPasswordDialog(QPointer<QDialog>& slot, ProtectedChanges& changes, QWidget* parent, QObject* context,
                           std::function<void(const QString& password)> onSet = {});

// A guarded action: runs `action` with an empty text when no password is set, else only after the
// verify dialog (made with `parent`) accepted the password, which `action` gets. Where the helper
// can't be reached no password can have been set through it, and the action runs.
void RunWithPassword(QPointer<QDialog>& slot, ProtectedChanges& changes, QWidget* parent, QObject* context,
                     std::function<void(const QString& password)> action);

// As RunWithPassword, but where no password is set the set-password dialog comes first, and `action`
// gets the password just set; where the helper can't be reached, the message says so.
void RunWithPasswordOrSetOne(QPointer<QDialog>& slot, ProtectedChanges& changes, QWidget* parent, QObject* context,
                             std::function<void(const QString& password)> action);

}  // namespace pylondex
