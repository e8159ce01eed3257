#include "protect/ui/vaccine_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/my_button.h"
#include "platform/ui/ui_thread.h"
#include "protect/ui/password_dialogs.h"
#include "res/image_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/images.h"
#include "res/ui/look.h"

namespace pylondex {

namespace {

// A section's heading: caption and description, not clickable.
CMyButton* Heading(QWidget* parent, const QString& objectName, int captionText, int descriptionText) {
  auto* heading = new CMyButton(parent);
  heading->setObjectName(objectName);
  heading->setText(LoadString(captionText).trimmed());
  heading->SetDescription(LoadString(descriptionText).trimmed());
  heading->SetHoverTracking(false);
  heading->SetCaptionColour(look::kHeadingGrey);
  heading->setFocusPolicy(Qt::NoFocus);
  heading->setAccessibleName(heading->text());
  heading->setAccessibleDescription(heading->Description());
  return heading;
}

QPushButton* ActionButton(QWidget* parent, const QString& objectName, int captionText) {
  auto* button = new QPushButton(parent);
  button->setObjectName(objectName);
  button->setAutoDefault(false);  // Enter starts nothing
  const QString caption = LoadString(captionText).trimmed();
  button->setText(caption);
  button->setAccessibleName(caption);
  return button;
}

QFrame* Separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// The message of a USB action's end, over the dialog while it is open.
void ShowDrivesOutcome(QWidget* parent, DrivesOutcome outcome, int doneText) {
  switch (outcome) {
    case DrivesOutcome::NoDrive:
      OpenMessage(parent, LoadString(text::kVaccineNoUsbDrive));
      return;
    case DrivesOutcome::AllDone:
      OpenMessage(parent, LoadString(doneText));
      return;
    case DrivesOutcome::SomeFailed:
      OpenMessage(parent, LoadString(text::kUsbVaccineFailed));
      return;
  }
}

}  // namespace

CUSBVaccineDlg::CUSBVaccineDlg(VaccinationServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("VaccineDialog"));
  setWindowTitle(LoadString(text::kVaccineTitle).trimmed());
  setWindowIcon(ApplicationIcon());
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  computerHeading_ = Heading(this, QStringLiteral("ComputerVaccineHeading"), text::kComputerVaccineTitle,
                             text::kComputerVaccineDescription);
  usbHeading_ = Heading(this, QStringLiteral("UsbVaccineHeading"), text::kUsbVaccineTitle, text::kUsbVaccineDescription);

  // The computer's state: image and coloured caption, a label rather than a command.
  state_ = new CMyButton(this);
  state_->setObjectName(QStringLiteral("ComputerVaccineState"));
  state_->SetHoverTracking(false);
  state_->setFocusPolicy(Qt::NoFocus);
  state_->setIconSize(QSize(look::DialogUnitsX(14), look::DialogUnitsX(14)));

  computerAction_ = ActionButton(this, QStringLiteral("ComputerVaccineButton"), text::kVaccinateComputer);
  vaccinateUsb_ = ActionButton(this, QStringLiteral("VaccinateUsbButton"), text::kVaccinateUsb);
  removeUsb_ = ActionButton(this, QStringLiteral("RemoveUsbVaccineButton"), text::kRemoveUsbVaccine);
  connect(computerAction_, &QPushButton::clicked, this, &CUSBVaccineDlg::ToggleComputerVaccination);
  connect(vaccinateUsb_, &QPushButton::clicked, this, &CUSBVaccineDlg::VaccinateUsbDrives);
  connect(removeUsb_, &QPushButton::clicked, this, &CUSBVaccineDlg::RemoveUsbVaccination);

  auto* computerRow = new QHBoxLayout;
  computerRow->addWidget(state_, 1);
  computerRow->addWidget(computerAction_);
  auto* usbRow = new QHBoxLayout;
  usbRow->addStretch(1);
  usbRow->addWidget(vaccinateUsb_);
  usbRow->addWidget(removeUsb_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(look::DialogUnitsX(8), look::DialogUnitsY(6), look::DialogUnitsX(8), look::DialogUnitsY(8));
  layout->setSpacing(look::DialogUnitsY(5));
  layout->addWidget(computerHeading_);
  layout->addLayout(computerRow);
  layout->addSpacing(look::DialogUnitsY(4));
  layout->addWidget(Separator(this));
  layout->addWidget(usbHeading_);
  layout->addLayout(usbRow);

  // A dialog of fixed content: the descriptions wrap at its width and its height follows from them,
  // measured with a state shown. Until the state is read, none is shown and nothing can be switched.
  ShowComputerVaccinationState(ComputerVaccinationState::NotVaccinated);
  const int width = look::DialogUnitsX(300);
  setFixedSize(width, layout->totalHeightForWidth(width));
  state_->setText(QString());
  state_->setAccessibleName(LoadString(text::kComputerVaccineTitle).trimmed());
  state_->SetImage(0);
  computerAction_->setEnabled(false);
  ReadComputerState();
}

void CUSBVaccineDlg::ReadComputerState() {
  // The state shown stays until the new one is read; a press meanwhile does nothing.
  computerStateKnown_ = false;
  QPointer<CUSBVaccineDlg> self(this);
  services_.workers.Start([self] {
    const ComputerVaccinationState state = ReadComputerVaccination();
    PostToUiThread([self, state] {
      if (!self) return;
      self->computerStateKnown_ = true;
      self->ShowComputerVaccinationState(state);
      // Where the desktop has no such setting there is nothing the vaccination could change.
      if (!self->computerAction_->isEnabled() && state != ComputerVaccinationState::NoDesktopSetting) {
        self->computerAction_->setEnabled(true);
        // The first control takes the focus that went to the next one while it was grey.
        if (self->focusWidget() == self->vaccinateUsb_) self->computerAction_->setFocus();
      }
      self->update();
    });
  });
}

void CUSBVaccineDlg::ShowComputerVaccinationState(ComputerVaccinationState shown) {
  const bool vaccinated = shown == ComputerVaccinationState::Vaccinated;
  computerVaccinated_ = vaccinated;
  const QString state = shown == ComputerVaccinationState::NoDesktopSetting
                            ? LoadString(text::kDesktopHasNoAutorunSetting)
                            : LoadString(vaccinated ? text::kComputerVaccinated : text::kComputerNotVaccinated).trimmed();
  stateImage_ = vaccinated ? image::kVaccinated : image::kNotVaccinated;
  state_->setText(state);
  state_->setAccessibleName(state);
  state_->SetCaptionColour(vaccinated ? look::kCaptionGreen : look::kWarningOrange);
  state_->SetImage(stateImage_);
  const QString action = LoadString(vaccinated ? text::kRemoveComputerVaccine : text::kVaccinateComputer).trimmed();
  computerAction_->setText(action);
  computerAction_->setAccessibleName(action);
  if (shown == ComputerVaccinationState::NoDesktopSetting) computerAction_->setEnabled(false);
}

void CUSBVaccineDlg::ToggleComputerVaccination() {
  if (!computerStateKnown_) return;
  if (!IsVaccinationNeeded()) {
    OpenMessage(this, LoadString(text::kVaccineNotNeeded));
    return;
  }
  const bool vaccinate = !computerVaccinated_;
  computerAction_->setEnabled(false);
  services_.changes.SetComputerVaccination(vaccinate, this, [this, vaccinate](ChangeOutcome outcome) {
    computerAction_->setEnabled(true);
    if (outcome == ChangeOutcome::Refused) return OpenMessage(this, LoadString(text::kRegistryAccessFailed));
    if (outcome == ChangeOutcome::Unavailable) return TellHelperUnavailable(this);
    if (outcome != ChangeOutcome::Done) return;  // nothing changed, and the state shown stays true
    // The user's own setting too, as the user, on a worker; then the state shown is read back from
    // what the system holds now, not taken from what was asked for.
    computerStateKnown_ = false;
    QPointer<CUSBVaccineDlg> self(this);
    services_.workers.Start([self, vaccinate] {
      SetUserAutorunNever(vaccinate);
      PostToUiThread([self] {
        if (self) self->ReadComputerState();
      });
    });
  });
}

void CUSBVaccineDlg::SetUsbBusy(bool busy) {
  vaccinateUsb_->setEnabled(!busy);
  removeUsb_->setEnabled(!busy);
}

void CUSBVaccineDlg::RunOnUsbDrives(DrivesOutcome (*action)(UsbDriveList&, const AutorunFileRemover&), int doneText) {
  if (!vaccinateUsb_->isEnabled()) return;  // one run at a time
  SetUsbBusy(true);
  QPointer<CUSBVaccineDlg> self(this);
  services_.workers.Start([self, action, doneText, &drives = services_.drives, removeFile = services_.removeAutorunFile] {
    const DrivesOutcome outcome = action(drives, removeFile);
    PostToUiThread([self, outcome, doneText] {
      // The outcome is told even when the dialog was closed meanwhile: a failure is never lost.
      if (self) self->SetUsbBusy(false);
      ShowDrivesOutcome(self, outcome, doneText);
    });
  });
}

void CUSBVaccineDlg::VaccinateUsbDrives() { RunOnUsbDrives(&pylondex::VaccinateUsbDrives, text::kUsbVaccineDone); }

void CUSBVaccineDlg::RemoveUsbVaccination() {
  RunOnUsbDrives(&pylondex::RemoveUsbVaccination, text::kUsbVaccineRemoved);
}

void OpenVaccinationDialog(QPointer<QDialog>& slot, QWidget* parent, const VaccinationServices& services) {
  OpenPasswordDialog(slot, [parent, services] { return new CUSBVaccineDlg(services, parent); }, parent);
}

}  // namespace pylondex
