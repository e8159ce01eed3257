/*
 * Builds the scan page's widgets and ties its buttons to the USB service's scan and deletion
 * flows, whose signals come back on the window's thread. busy_ is set at each click and cleared by
 * OnScanFinished, OnDeletionFinished or OnBusy, so Scan and the Delete buttons stay grey while the
 * page's own flow runs. scanning_ and the frame timer follow the walk, and Stop clears scanning_
 * before the service finishes. Found files arrive in batches and are appended as rows; deletion
 * outcomes come back by row index and relabel those rows.
 */
#include "detect/ui/scan_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>

#include "detect/delete_threat.h"
#include "detect/signature_check.h"
#include "detect/threat_rules.h"
#include "detect/ui/row_updates.h"
#include "detect/ui/threat_view.h"
#include "platform/ui/my_button.h"
#include "platform/ui/ui_thread.h"
#include "protect/ui/vaccine_dialog.h"
#include "res/image_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/tray_commands.h"
#include "res/ui/images.h"
#include "res/ui/look.h"

namespace pylondex {

namespace {

// Side in pixels of the square animation label and of each frame's pixmap.
constexpr int kFrameSide = 64;

// The line that tells how signature checks went, when they didn't go as they should; 0 when they did.
int SignatureNoteOf(SignatureState state) {
  // Lost, and any value outside the listed cases, falls through to the lost note.
  switch (state) {
    case SignatureState::On:
      return 0;
    case SignatureState::Off:
      return text::kSignatureChecksOff;
    case SignatureState::TimedOut:
      return text::kSignatureTimedOut;
    case SignatureState::NotClamd:
      return text::kSignatureNotClamd;
    case SignatureState::Lost:
      break;
  }
  return text::kSignatureLost;
}

QPushButton* MakeButton(int textId, const char* name, QWidget* parent) {
  auto* button = new QPushButton(LoadString(textId), parent);
  button->setObjectName(QLatin1String(name));
  button->setAccessibleName(button->text().trimmed());
  button->setAutoDefault(false);  // Enter does nothing on the page
  return button;
}

}  // namespace

// The four labels are loaded once and compared later: AllDeleted matches rows against
// deletedLabel_.
CScanChildDlg::CScanChildDlg(PageServices services, UsbService& usb, QWidget* parent)
    : ChildPage(parent),
      services_(std::move(services)),
      usb_(usb),
      suspiciousLabel_(LoadString(text::kSuspicious)),
      riskyLabel_(LoadString(text::kRisky)),
      deletedLabel_(LoadString(text::kScanDeleted)),
      failedLabel_(LoadString(text::kScanDeleteFailed)) {
  header_ = new CMyButton(this);
  header_->setObjectName(QStringLiteral("ScanHeader"));
  header_->setText(LoadString(text::kScanTitle));
  header_->SetDescription(LoadString(text::kScanDescription));
  header_->setAccessibleName(header_->text().trimmed());
  header_->setAccessibleDescription(header_->Description());
  header_->SetHoverTracking(false);
  header_->SetCaptionColour(look::kHeadingGrey);
  // NoFocus keeps Tab from landing on the heading.
  header_->setFocusPolicy(Qt::NoFocus);

  animation_ = new QLabel(this);
  animation_->setObjectName(QStringLiteral("ScanAnimation"));
  animation_->setAccessibleName(LoadString(text::kScanAnimationName));
  animation_->setFixedSize(kFrameSide, kFrameSide);
  frameTimer_ = new QTimer(this);
  frameTimer_->setInterval(kFrameInterval);
  // Each tick moves one frame on; ShowFrame wraps the index, so frame_ + 1 never runs past the
  // frame table.
  connect(frameTimer_, &QTimer::timeout, this, [this] { ShowFrame(frame_ + 1); });
  // The first frame shows before any scan, so the label is never blank.
  ShowFrame(0);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("ScanStatus"));
  status_->setAccessibleName(LoadString(text::kScanStatusName));  // until the first status
  status_->setAlignment(Qt::AlignCenter);
  status_->setMinimumWidth(look::DialogUnitsX(70));
  QFont statusFont = status_->font();
  statusFont.setBold(true);
  // Bold, and a fifth larger than the label's default size.
  statusFont.setPointSizeF(statusFont.pointSizeF() * 1.2);
  status_->setFont(statusFont);

  signatureNote_ = new QLabel(this);
  signatureNote_->setObjectName(QStringLiteral("SignatureNote"));
  signatureNote_->setAlignment(Qt::AlignCenter);
  signatureNote_->setWordWrap(true);
  QPalette notePalette = signatureNote_->palette();
  notePalette.setColor(QPalette::WindowText, look::kThreatRed);
  signatureNote_->setPalette(notePalette);
  // Stays hidden until a finished scan reports that signature checks did not run as they should.
  signatureNote_->hide();

  rows_.SetHeaders(LoadString(text::kScanThreatColumn), LoadString(text::kScanStateColumn));
  view_ = new ThreatView(rows_, this);
  view_->setAccessibleName(LoadString(text::kScanResultsName));

  scan_ = MakeButton(text::kScan, "ScanButton", this);
  stop_ = MakeButton(text::kStop, "StopButton", this);
  delete_ = MakeButton(text::kScanDelete, "DeleteButton", this);
  deleteAll_ = MakeButton(text::kScanDeleteAll, "DeleteAllButton", this);
  connect(scan_, &QPushButton::clicked, this, &CScanChildDlg::StartScan);
  connect(stop_, &QPushButton::clicked, this, &CScanChildDlg::StopScan);
  connect(delete_, &QPushButton::clicked, this, &CScanChildDlg::DeleteSelected);
  connect(deleteAll_, &QPushButton::clicked, this, &CScanChildDlg::DeleteAll);

  vaccination_ = new CMyButton(this);
  vaccination_->setObjectName(QStringLiteral("VaccinationButton"));
  vaccination_->setText(LoadString(text::kVaccinationButtonTitle));
  vaccination_->SetDescription(LoadString(text::kVaccinationButtonDescription));
  vaccination_->setAccessibleName(vaccination_->text().trimmed());
  vaccination_->setAccessibleDescription(vaccination_->Description());
  vaccination_->SetImage(image::kVaccination);
  vaccination_->setCursor(Qt::PointingHandCursor);
  vaccination_->setAutoDefault(false);
  // The click only re-emits VaccinationRequested; the dialog opens from the handler below, so
  // emitting the signal from anywhere else opens it too.
  connect(vaccination_, &CMyButton::clicked, this, &CScanChildDlg::VaccinationRequested);
  connect(this, &CScanChildDlg::VaccinationRequested, this, [this] {
    // An autorun file that vaccination finds on a stick leaves it as a threat does.
    auto removeAutorunFile = [](const QString& root, const QString& path) { return QuarantineAndDelete(path, {root}); };
    OpenVaccinationDialog(vaccineDialog_, window(),
                          {services_.workers, services_.drives, removeAutorunFile, services_.changes});
  });

  // The animation and the status stand beside the heading, so the rows get the page's height.
  auto* top = new QHBoxLayout;
  // Stretch 1 gives the heading all spare width; the status and the animation keep their own
  // sizes.
  top->addWidget(header_, 1);
  top->addWidget(status_);
  top->addWidget(animation_);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(look::DialogUnitsX(6));
  for (QPushButton* button : {scan_, stop_, delete_, deleteAll_}) actions->addWidget(button);
  actions->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(look::DialogUnitsX(8), look::DialogUnitsY(4), look::DialogUnitsX(8), look::DialogUnitsY(6));
  layout->setSpacing(look::DialogUnitsY(4));
  layout->addLayout(top);
  layout->addWidget(signatureNote_);
  layout->addWidget(view_, 1);
  layout->addLayout(actions);
  layout->addWidget(vaccination_);

  // The service's news reach the page on the window's thread.
  connect(&usb_, &UsbService::Busy, this, &CScanChildDlg::OnBusy);
  connect(&usb_, &UsbService::ScanStarted, this, &CScanChildDlg::OnScanStarted);
  connect(&usb_, &UsbService::ScanFoundFiles, this, &CScanChildDlg::OnFound);
  connect(&usb_, &UsbService::ScanFinished, this, &CScanChildDlg::OnScanFinished);
  // Busy, RowsDeleted and DeletionFinished carry a flow, and the handlers ignore flows that belong
  // to other pages.
  connect(&usb_, &UsbService::RowsDeleted, this, &CScanChildDlg::OnRowsDeleted);
  connect(&usb_, &UsbService::DeletionFinished, this, &CScanChildDlg::OnDeletionFinished);
}

// The timer runs only between StartAnimation and StopAnimation, so its state is the animation's
// state.
bool CScanChildDlg::AnimationPlaying() const { return frameTimer_->isActive(); }

QString CScanChildDlg::StatusText() const { return status_->text(); }

QColor CScanChildDlg::StatusColour() const { return status_->palette().color(QPalette::WindowText); }

void CScanChildDlg::ShowSignatureNote(SignatureState state) {
  const int note = SignatureNoteOf(state);
  // Note 0 (checks on) clears the text and hides the label, so a note from an earlier scan doesn't
  // linger.
  signatureNote_->setText(note == 0 ? QString() : LoadString(note));
  signatureNote_->setAccessibleName(signatureNote_->text());
  signatureNote_->setVisible(note != 0);
}

void CScanChildDlg::SetStatus(int textId, const QColor& colour) {
  QPalette palette = status_->palette();
  palette.setColor(QPalette::WindowText, colour);
  status_->setPalette(palette);
  status_->setText(LoadString(textId));
  // A label's accessible name stands in for its text: the name is the status, once there is one.
  status_->setAccessibleName(status_->text().trimmed());
}

void CScanChildDlg::ShowFrame(int index) {
  // Wraps by the frame count: with n frames, index n shows frame 0 again.
  frame_ = index % static_cast<int>(std::size(image::kScanFrames));
  // The image id is kept for AnimationFrame().
  frameImage_ = image::kScanFrames[frame_];
  // Loaded at the screen's pixel ratio, so the frame stays sharp on scaled displays.
  animation_->setPixmap(LoadPixmap(frameImage_, QSize(kFrameSide, kFrameSide), devicePixelRatioF()));
}

void CScanChildDlg::StartAnimation() {
  // Restarts from frame 0, so each scan's animation begins the same way.
  ShowFrame(0);
  frameTimer_->start();
}

void CScanChildDlg::StopAnimation() {
  frameTimer_->stop();
  // Going back to frame 0 leaves the still first image on show between scans.
  ShowFrame(0);
}

void CScanChildDlg::UpdateButtons() {
  // Stop is left out, so it stays usable while busy_ is set.
  for (QPushButton* button : {scan_, delete_, deleteAll_}) button->setEnabled(!busy_);
}

void CScanChildDlg::RunTrayCommand(int command) {
  // Any other tray command is ignored on this page.
  if (command == tray::kScan) StartScan();
}

void CScanChildDlg::StartScan() {
  // A click while a scan or deletion of this page runs is dropped.
  if (busy_) return;
  // With no drive attached, busy_ stays clear and nothing starts; the message has the window as
  // its parent only while the window is visible.
  if (usb_.AttachedDrives().isEmpty()) {
    OpenMessage(window()->isVisible() ? window() : nullptr, LoadString(text::kNoUsbDrive));
    return;
  }
  // The buttons go grey at the click, so a second click is not taken; the service notes the scan
  // at the request, so a Stop pressed before its worker gets going is not lost.
  busy_ = true;
  UpdateButtons();
  // scanning_ lets StopScan ask the service to stop only while a scan of this page may run.
  scanning_ = true;
  StartAnimation();
  usb_.StartScan(options_);
}

void CScanChildDlg::StopScan() {
  // Stop with no scan running only resets the animation; the service is asked to stop only when
  // scanning_ is set.
  if (scanning_) usb_.StopScan();
  // busy_ stays set: the buttons come back only when the service reports ScanFinished or Busy.
  scanning_ = false;
  StopAnimation();
}

void CScanChildDlg::OnBusy(UsbFlow flow) {
  // A scan refused as busy undoes StartScan's animation; a refused deletion of this page only
  // needs busy_ cleared; flows of other pages return here.
  if (flow == UsbFlow::Scan) {
    scanning_ = false;
    StopAnimation();
  } else if (flow != UsbFlow::DeleteScanRows) {
    return;
  }
  busy_ = false;
  UpdateButtons();
  // Both refused cases end in the same drives-busy message.
  OpenPageMessage(*this, text::kScanDrivesBusy);
}

void CScanChildDlg::OnScanStarted() {
  // The old list is replaced at the service's start notice, not at the click.
  rows_.Clear();
  SetStatus(text::kScanInProgress, look::kCaptionGreen);
}

void CScanChildDlg::OnFound(const QList<ScanFound>& found) {
  std::vector<ThreatRowModel::Row> rows;
  rows.reserve(static_cast<size_t>(found.size()));
  for (const ScanFound& file : found) {
    // Risky rows carry no signature; any other kind is listed as suspicious and shows its
    // signature after the path.
    if (file.kind == ScanFound::Kind::Risky) {
      rows.push_back({file.path, riskyLabel_, image::kRiskyRow});
    } else {
      rows.push_back({file.path, suspiciousLabel_, image::kSuspiciousRow, file.signature});
    }
  }
  rows_.AppendRows(rows);
}

void CScanChildDlg::OnScanFinished(SignatureState signatures) {
  scanning_ = false;
  StopAnimation();
  // Any row at all, risky or suspicious, turns the status red.
  if (rows_.rowCount() > 0) {
    SetStatus(text::kThreatsDetected, look::kThreatRed);
  } else {
    SetStatus(text::kNoThreatsDetected, look::kCaptionGreen);
  }
  ShowSignatureNote(signatures);
  busy_ = false;
  UpdateButtons();
  update();
}

void CScanChildDlg::DeleteSelected() { StartDeletion(false); }

void CScanChildDlg::DeleteAll() { StartDeletion(true); }

void CScanChildDlg::StartDeletion(bool everyRow) {
  if (busy_) return;
  busy_ = true;
  UpdateButtons();
  // CollectRows takes the row indexes and paths at the click; outcomes come back by those same
  // indexes.
  usb_.StartDeletion(UsbFlow::DeleteScanRows, CollectRows(rows_, *view_, everyRow));
}

void CScanChildDlg::OnRowsDeleted(UsbFlow flow, const QList<RowOutcome>& outcomes) {
  // Outcomes of the shield page's deletion arrive on the same signal and are ignored here.
  if (flow != UsbFlow::DeleteScanRows) return;
  for (const RowOutcome& outcome : outcomes) {
    if (outcome.row >= rows_.rowCount()) continue;  // the rows were replaced meanwhile
    // A row that can't be deleted keeps its icon.
    rows_.SetState(outcome.row, outcome.deleted ? deletedLabel_ : failedLabel_,
                   outcome.deleted ? image::kDeletedRow : rows_.At(outcome.row).icon);
  }
}

void CScanChildDlg::OnDeletionFinished(UsbFlow flow, bool allDeleted) {
  if (flow != UsbFlow::DeleteScanRows) return;
  // The all-deleted status needs at least one row, since AllDeleted answers true for none; a
  // partly deleted list keeps its red status.
  if (rows_.rowCount() > 0 && AllDeleted(rows_, deletedLabel_)) SetStatus(text::kAllThreatsDeleted, look::kCaptionGreen);
  busy_ = false;
  UpdateButtons();
  update();
  // The message opens without waiting, after the buttons are back, whenever the service reports
  // that not every chosen row was deleted.
  if (!allDeleted) OpenPageMessage(*this, text::kMaybeReadOnly);
}

}  // namespace pylondex
