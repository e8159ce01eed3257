#pragma once
// The data protection page: the USB access control and the USB drive lock, each a heading with its
// description and one switch that reads "lock" or "unlock". Every switch needs administrative rights,
// the protection password (set first when there is none) and no USB drive attached.
#include <QPointer>

#include <functional>

#include "platform/ui/child_page.h"
#include "protect/protected_changes.h"
#include "protect/settings.h"

class QDialog;
class QPushButton;

namespace pylondex {

class CMyButton;

class CUSBManageChildDlg : public ChildPage {
  Q_OBJECT
 public:
  CUSBManageChildDlg(PageServices services, QWidget* parent);

  // The heading's description and the switch's caption for the lock's state.
  void ShowAccessControlState(bool locked);
  void ShowDriveLockState(bool locked);

  // The gate before a switch, in this order: administrative rights, as polkit would grant them for
  // `change` (else the message that asks for them), the password dialog (verify, or set when there
  // is none; ended without OK refuses silently), no USB drive attached (else the message to remove
  // them). `allowed` runs once all three hold, with the password given.
  void ConfirmProtectionChange(ProtectedChange change, std::function<void(const QString& password)> allowed);

  // The switches' commands. The caption on the screen tells which way each one switches.
  void ToggleAccessControl();
  void ToggleDriveLock();

  // Shows both locks as the settings hold them now.
  void OnShown() override;

  CMyButton* Header() const { return header_; }
  CMyButton* AccessControlHeading() const { return accessHeading_; }
  CMyButton* DriveLockHeading() const { return driveHeading_; }
  QPushButton* AccessControlSwitch() const { return accessSwitch_; }
  QPushButton* DriveLockSwitch() const { return driveSwitch_; }
  // The password dialog while the gate asks for the password, or null.
  QDialog* PasswordDialog() const { return passwordDialog_; }

 private:
  bool AllowedWithoutDrives();
  bool SwitchLocks(const QPushButton* button) const;
  void ChangeAccessControl(const QString& password);
  void ChangeDriveLock(const QString& password);
  // Both switches grey while the helper works on one; the answer's message when it failed.
  void SetSwitchesEnabled(bool enabled);
  void TellFailure(ChangeOutcome outcome);
  static void ShowLockState(CMyButton* heading, QPushButton* button, bool locked, int lockedText, int openText);

  PageServices services_;
  RegistrySettingNames names_;
  CMyButton* header_ = nullptr;
  CMyButton* accessHeading_ = nullptr;
  CMyButton* driveHeading_ = nullptr;
  QPushButton* accessSwitch_ = nullptr;
  QPushButton* driveSwitch_ = nullptr;
  QPointer<QDialog> passwordDialog_;
};

}  // namespace pylondex
