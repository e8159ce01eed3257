#pragma once
// The vaccination dialog: the computer's vaccination against auto-run, shown and switched on or off,
// and the vaccination of every attached USB drive, made or removed. Modal; everything it shows is
// read from the registry, the desktop's settings and the drives when it opens or acts. The drives
// and the desktop's settings are reached on workers only: a hung stick or a slow settings tool
// never holds up the window.
#include <QColor>
#include <QDialog>
#include <QPointer>

#include "platform/processes/worker_threads.h"
#include "protect/protected_changes.h"
#include "protect/vaccination.h"

class QPushButton;

namespace pylondex {

class CMyButton;

// What the dialog is handed: the workers that run its actions (they outlive it), the attached USB
// drives, the way an autorun file found on a stick goes through the quarantine, and who vaccinates
// the computer.
struct VaccinationServices {
  WorkerThreads& workers;
  UsbDriveList& drives;
  AutorunFileRemover removeAutorunFile;
  ProtectedChanges& changes;
};

class CUSBVaccineDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CUSBVaccineDlg(VaccinationServices services, QWidget* parent = nullptr);

  // The buttons' commands. The USB ones run on a worker; their buttons stay grey until it ends.
  void ToggleComputerVaccination();
  void VaccinateUsbDrives();
  void RemoveUsbVaccination();

  // False while the computer's state is being read on a worker: its button is grey until the first
  // read has come back, and does nothing while a read after a change is on its way.
  bool ComputerStateKnown() const { return computerStateKnown_; }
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
  // Reads the computer's state on a worker and shows it when it comes back.
  void ReadComputerState();
  void RunOnUsbDrives(DrivesOutcome (*action)(UsbDriveList&, const AutorunFileRemover&), int doneText);
  void SetUsbBusy(bool busy);

  VaccinationServices services_;
  bool computerStateKnown_ = false;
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
void OpenVaccinationDialog(QPointer<QDialog>& slot, QWidget* parent, const VaccinationServices& services);

}  // namespace pylondex
