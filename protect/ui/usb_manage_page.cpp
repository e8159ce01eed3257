/*
 * Builds the page's two lock rows and sends each switch press through a gate before the change
 * goes to the helper. A press runs the Toggle method, then ConfirmProtectionChange, then
 * ChangeAccessControl or ChangeDriveLock. Inside the gate, the helper first says whether the
 * change may be made, RunWithPasswordOrSetOne then gets the password, and AllowedWithoutDrives
 * checks for attached USB drives. The switch's caption alone decides the direction, so
 * ShowLockState must keep the captions in step with the states. OnShown reads both states from the
 * settings; a successful change shows the requested state without reading it back.
 */
#include "protect/ui/usb_manage_page.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/drives/usb_drives.h"
#include "platform/ui/my_button.h"
#include "platform/ui/ui_thread.h"
#include "protect/ui/password_dialogs.h"
#include "res/image_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/look.h"

namespace pylondex {

namespace {

// The most drive letters the gate looks at.
constexpr qsizetype kCopiedLetters = 29;

// Drawn like a button, but neither hover-tracked nor focusable, so it reads as a label with a
// caption, a description and an image.
CMyButton* MakeHeading(QWidget* parent, const QString& name, int captionText, int descriptionText, int imageId) {
  auto* heading = new CMyButton(parent);
  heading->setObjectName(name);
  heading->setText(LoadString(captionText));
  heading->SetDescription(LoadString(descriptionText));
  heading->SetImage(imageId);
  heading->SetHoverTracking(false);
  heading->setFocusPolicy(Qt::NoFocus);
  heading->setAccessibleName(LoadString(captionText).trimmed());
  heading->setAccessibleDescription(heading->Description().trimmed());
  return heading;
}

// Every switch starts with the lock caption; ShowLockState changes the caption as the state
// changes.
QPushButton* MakeSwitch(QWidget* parent, const QString& name) {
  auto* button = new QPushButton(LoadString(text::kLock), parent);
  button->setObjectName(name);
  button->setAutoDefault(false);  // Enter switches nothing
  button->setMinimumWidth(look::DialogUnitsX(50));
  return button;
}

// The heading takes all spare width; the switch keeps its own width and is centred vertically.
QHBoxLayout* LockRow(CMyButton* heading, QPushButton* button) {
  auto* row = new QHBoxLayout;
  row->setSpacing(look::DialogUnitsX(8));
  row->addWidget(heading, 1);
  row->addWidget(button, 0, Qt::AlignVCenter);
  return row;
}

}  // namespace

CUSBManageChildDlg::CUSBManageChildDlg(PageServices services, QWidget* parent)
    : ChildPage(parent), services_(std::move(services)) {
  header_ = MakeHeading(this, QStringLiteral("DataProtectionHeader"), text::kDataLossPrevention,
                        text::kDataLossDescription, 0);
  // Only the page header gets the grey caption.
  header_->SetCaptionColour(look::kHeadingGrey);
  accessHeading_ = MakeHeading(this, QStringLiteral("AccessControlHeading"), text::kAccessControlTitle,
                               text::kAccessControlOpen, image::kAccessControl);
  driveHeading_ = MakeHeading(this, QStringLiteral("DriveLockHeading"), text::kDriveLockTitle, text::kDriveLockOpen,
                              image::kDriveLock);
  accessSwitch_ = MakeSwitch(this, QStringLiteral("AccessControlSwitch"));
  driveSwitch_ = MakeSwitch(this, QStringLiteral("DriveLockSwitch"));
  connect(accessSwitch_, &QPushButton::clicked, this, &CUSBManageChildDlg::ToggleAccessControl);
  connect(driveSwitch_, &QPushButton::clicked, this, &CUSBManageChildDlg::ToggleDriveLock);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(look::DialogUnitsX(8), look::DialogUnitsY(4), look::DialogUnitsX(8), look::DialogUnitsY(6));
  layout->setSpacing(look::DialogUnitsY(10));
  layout->addWidget(header_);
  layout->addLayout(LockRow(accessHeading_, accessSwitch_));
  layout->addLayout(LockRow(driveHeading_, driveSwitch_));
  layout->addStretch(1);

  // A page that is new shows both locks open; the main window shows the settings' states as it
  // shows the page.
  ShowAccessControlState(false);
  ShowDriveLockState(false);
}

void CUSBManageChildDlg::ShowLockState(CMyButton* heading, QPushButton* button, bool locked, int lockedText,
                                       int openText) {
  heading->SetDescription(LoadString(locked ? lockedText : openText));
  heading->setAccessibleDescription(heading->Description().trimmed());
  // The caption names the action, not the state: an open lock shows kLock and a locked one
  // kUnlock, which is what SwitchLocks compares against.
  button->setText(LoadString(locked ? text::kUnlock : text::kLock));
  // The two switches read alike; the name says which lock each one switches.
  button->setAccessibleName(button->text().trimmed() + QLatin1Char(' ') + heading->accessibleName());
  heading->update();
  button->update();
}

void CUSBManageChildDlg::ShowAccessControlState(bool locked) {
  ShowLockState(accessHeading_, accessSwitch_, locked, text::kAccessControlLocked, text::kAccessControlOpen);
}

void CUSBManageChildDlg::ShowDriveLockState(bool locked) {
  ShowLockState(driveHeading_, driveSwitch_, locked, text::kDriveLockLocked, text::kDriveLockOpen);
}

void CUSBManageChildDlg::OnShown() {
  // Both states come from the settings each time the page is shown, not from the captions.
  ShowAccessControlState(IsAccessControlLocked(names_));
  ShowDriveLockState(IsDriveLockLocked(names_));
}

void CUSBManageChildDlg::ConfirmProtectionChange(ProtectedChange change,
                                                 std::function<void(const QString& password)> allowed) {
  ProtectedChanges& changes = services_.changes;
  // Runs only after the password dialog ended with OK. Because the drive check comes last, a drive
  // attached while the dialog was open still stops the change.
  auto afterPassword = [this, allowed = std::move(allowed)](const QString& password) {
    if (AllowedWithoutDrives()) allowed(password);
  };
  // `changes` refers into services_, which lives as long as the page. Any answer other than Done
  // is reported and ends the gate.
  changes.MayChange(change, this, [this, &changes, afterPassword = std::move(afterPassword)](ChangeOutcome may) {
    if (may != ChangeOutcome::Done) return TellFailure(may);
    // The dialog opens over the top-level window, one at a time in passwordDialog_.
    RunWithPasswordOrSetOne(passwordDialog_, changes, window(), this, afterPassword);
  });
}

bool CUSBManageChildDlg::AllowedWithoutDrives() {
  // Only the first kCopiedLetters entries are looked at. When none remain, no USB drive is
  // attached and the change may go on.
  if (services_.drives.PrunedCopy().left(kCopiedLetters).isEmpty()) return true;
  OpenMessage(window(), LoadString(text::kRemoveUsbDrives));
  return false;
}

bool CUSBManageChildDlg::SwitchLocks(const QPushButton* button) const {
  // For example, a lock shown open has the caption kLock, so this returns true and the press
  // locks. After success, ShowLockState turns the caption to kUnlock, and the next press unlocks.
  return button->text() == LoadString(text::kLock);
}

void CUSBManageChildDlg::ToggleAccessControl() {
  // The drive lock holds the storage read-only already; nothing is asked for.
  if (IsDriveLockLocked(names_)) {
    OpenMessage(window(), LoadString(text::kDriveLockIsOn));
    return;
  }
  ConfirmProtectionChange(ProtectedChange::AccessControl,
                          [this](const QString& password) { ChangeAccessControl(password); });
}

void CUSBManageChildDlg::ToggleDriveLock() {
  ConfirmProtectionChange(ProtectedChange::DriveLock, [this](const QString& password) { ChangeDriveLock(password); });
}

void CUSBManageChildDlg::SetSwitchesEnabled(bool enabled) {
  accessSwitch_->setEnabled(enabled);
  driveSwitch_->setEnabled(enabled);
}

void CUSBManageChildDlg::TellFailure(ChangeOutcome outcome) {
  // Done reports nothing; each refusal has its own message and leaves the page as it is.
  switch (outcome) {
    case ChangeOutcome::Done:
      return;
    case ChangeOutcome::Refused:
      return OpenMessage(window(), LoadString(text::kNoAdminRights));
    case ChangeOutcome::WrongPassword:
      return OpenMessage(window(), LoadString(text::kWrongPassword));
    case ChangeOutcome::UsbStorageAttached:
      return OpenMessage(window(), LoadString(text::kRemoveUsbDrives));
    case ChangeOutcome::InvalidArgument:
      return OpenMessage(window(), LoadString(text::kDriveLockIsOn));
    case ChangeOutcome::Unavailable:
      return TellHelperUnavailable(window());
    // Failed, and any value not listed here, falls through to the re-read below.
    case ChangeOutcome::Failed:
      break;
  }
  // Writes made before the failure stay: the page shows what the settings hold now.
  OnShown();
  OpenMessage(window(), LoadString(text::kOperationFailed));
}

void CUSBManageChildDlg::ChangeAccessControl(const QString& password) {
  // The direction is read from the caption before anything changes.
  const bool lock = SwitchLocks(accessSwitch_);
  // Both switches stay grey until the helper answers, so no second change can start meanwhile.
  SetSwitchesEnabled(false);
  services_.changes.SetAccessControl(lock, password, this, [this, lock](ChangeOutcome outcome) {
    SetSwitchesEnabled(true);
    if (outcome != ChangeOutcome::Done) return TellFailure(outcome);
    // Shows the requested state; the settings are not read back here.
    ShowAccessControlState(lock);
  });
}

void CUSBManageChildDlg::ChangeDriveLock(const QString& password) {
  const bool lock = SwitchLocks(driveSwitch_);
  SetSwitchesEnabled(false);
  services_.changes.SetDriveLock(lock, password, this, [this, lock](ChangeOutcome outcome) {
    SetSwitchesEnabled(true);
    if (outcome != ChangeOutcome::Done) return TellFailure(outcome);
    ShowDriveLockState(lock);
    // Only the drive lock shows the restart message; an access-control change ends with the new
    // state alone.
    OpenMessage(window(), LoadString(text::kRestartNeeded), QMessageBox::Information);
  });
}

}  // namespace pylondex
