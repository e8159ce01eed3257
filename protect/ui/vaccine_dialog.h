#pragma once
// The vaccination dialog: the computer's vaccination against auto-run, shown and switched on or off,
// and the vaccination of every attached USB drive, made or removed. Modal; everything it shows is
// read from the registry, the desktop's settings and the drives when it opens or acts.
#include <QColor>
#include <QDialog>
#include <QPointer>

#include "protect/protected_changes.h"
#include "protect/vaccination.h"

class QPushButton;

namespace pylondex {

class CMyButton;

class CUSBVaccineDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CUSBVaccineDlg(ProtectedChanges& changes, QWidget* parent = nullptr);

  // The buttons' commands.
  void ToggleComputerVaccination();
  void VaccinateUsbDrives();
  void RemoveUsbVaccination();

  bool ComputerVaccinated() const { return computerVaccinated_; }
  // The image shown beside the computer's state, by its id.
  int StateImage() const { return stateImage_; }

  CMyButton* ComputerHeading() const { return computerHeading_; }
  CMyButton* UsbHeading() const { return usbHeading_; }
  CMyButton* StateButton() const { return state_; }
  QPushButton* ComputerButton() const { return computerAction_; }
  QPushButton* VaccinateUsbButton() const { return vaccinateUsb_; }
  QPushButton* RemoveUsbButton() const { return removeUsb_; }

 private:
  void ShowComputerVaccinationState(ComputerVaccinationState state);
  void ShowDrivesOutcome(DrivesOutcome outcome, int doneText);

  ProtectedChanges& changes_;
  bool computerVaccinated_ = false;
  int stateImage_ = 0;
  CMyButton* computerHeading_ = nullptr;
  CMyButton* usbHeading_ = nullptr;
  CMyButton* state_ = nullptr;
  QPushButton* computerAction_ = nullptr;
  QPushButton* vaccinateUsb_ = nullptr;
  QPushButton* removeUsb_ = nullptr;
};

// Opens the dialog over `parent` without a loop of its own (modal to that window): one at a time,
// kept in `slot` while it is open and deleted when it closes; a second call brings it forward.
void OpenVaccinationDialog(QPointer<QDialog>& slot, ProtectedChanges& changes, QWidget* parent);

}  // namespace pylondex
