#include "detect/ui/shield_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "detect/threat_rules.h"
#include "detect/ui/row_updates.h"
#include "detect/ui/threat_view.h"
#include "platform/ui/my_button.h"
#include "protect/settings.h"
#include "protect/ui/password_dialogs.h"
#include "res/image_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/tray_commands.h"
#include "res/ui/look.h"

namespace pylondex {

CShieldChildDlg::CShieldChildDlg(PageServices services, UsbService& usb, QWidget* parent)
    : ChildPage(parent),
      services_(std::move(services)),
      usb_(usb),
      riskyLabel_(LoadString(text::kRisky)),
      deletedLabel_(LoadString(text::kDeleted)),
      failedLabel_(LoadString(text::kDeleteFailed)),
      settingsFile_(ProgramSettingsFile()) {
  usb_.SetAutomaticDeletion(IsAutoDeleteOn(settingsFile_));

  header_ = new CMyButton(this);
  header_->setObjectName(QStringLiteral("ShieldHeader"));
  header_->setText(LoadString(text::kShieldTitle));
  header_->SetDescription(LoadString(text::kShieldDescription));
  header_->SetHoverTracking(false);
  header_->SetCaptionColour(look::kHeadingGrey);
  header_->setFocusPolicy(Qt::NoFocus);

  rows_.SetHeaders(LoadString(text::kThreatColumn), LoadString(text::kStateColumn));
  view_ = new ThreatView(rows_, this);
  view_->setAccessibleName(LoadString(text::kShieldResultsName));

  delete_ = new QPushButton(LoadString(text::kDelete), this);
  delete_->setObjectName(QStringLiteral("DeleteButton"));
  deleteAll_ = new QPushButton(LoadString(text::kDeleteAll), this);
  deleteAll_->setObjectName(QStringLiteral("DeleteAllButton"));
  for (QPushButton* button : {delete_, deleteAll_}) button->setAutoDefault(false);  // Enter deletes nothing
  connect(delete_, &QPushButton::clicked, this, &CShieldChildDlg::DeleteSelected);
  connect(deleteAll_, &QPushButton::clicked, this, &CShieldChildDlg::DeleteAll);

  autoDelete_ = new QCheckBox(LoadString(text::kAutoDeleteBox), this);
  autoDelete_->setObjectName(QStringLiteral("AutoDeleteBox"));
  autoDelete_->setChecked(usb_.AutomaticDeletion());
  // Toggled, not clicked: a screen reader's toggle action ticks the box without a click.
  connect(autoDelete_, &QCheckBox::toggled, this, &CShieldChildDlg::OnAutoDeleteToggled);

  safeOpen_ = new CMyButton(this);
  safeOpen_->setObjectName(QStringLiteral("SafeOpenButton"));
  safeOpen_->setText(LoadString(text::kSafeOpenTitle));
  safeOpen_->SetDescription(LoadString(text::kSafeOpenDescription));
  safeOpen_->SetImage(image::kSafeOpen);
  safeOpen_->setCursor(Qt::PointingHandCursor);
  connect(safeOpen_, &CMyButton::clicked, this, &CShieldChildDlg::SafeOpen);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(look::DialogUnitsX(6));
  actions->addWidget(delete_);
  actions->addWidget(deleteAll_);
  actions->addStretch(1);
  actions->addWidget(autoDelete_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(look::DialogUnitsX(8), look::DialogUnitsY(4), look::DialogUnitsX(8), look::DialogUnitsY(6));
  layout->setSpacing(look::DialogUnitsY(5));
  layout->addWidget(header_);
  layout->addWidget(view_, 1);
  layout->addLayout(actions);
  layout->addWidget(safeOpen_);

  // The service's news reach the page on the window's thread.
  connect(&usb_, &UsbService::Busy, this, &CShieldChildDlg::OnBusy);
  connect(&usb_, &UsbService::ExaminationFound, this, &CShieldChildDlg::OnExaminationFound);
  connect(&usb_, &UsbService::ExaminationFinished, this, [this](bool found) { OnExaminationFinished(found); });
  connect(&usb_, &UsbService::RowsDeleted, this, &CShieldChildDlg::OnRowsDeleted);
  connect(&usb_, &UsbService::DeletionFinished, this, &CShieldChildDlg::OnDeletionFinished);
  connect(&usb_, &UsbService::SafeOpenRefused, this, [this] { OpenPageMessage(*this, text::kDeleteThreatsFirst); });
}

bool CShieldChildDlg::AllRowsDeleted() const { return AllDeleted(rows_, deletedLabel_); }

void CShieldChildDlg::UpdateButtons() {
  const bool enabled = !listing_ && !deleting_;
  delete_->setEnabled(enabled);
  deleteAll_->setEnabled(enabled);
}

void CShieldChildDlg::OnBusy(UsbFlow flow) {
  if (flow == UsbFlow::DeleteResultRows) {
    deleting_ = false;
    UpdateButtons();
  } else if (flow != UsbFlow::SafeOpen) {
    return;
  }
  OpenPageMessage(*this, text::kDrivesBusy);
}

void CShieldChildDlg::OnExaminationFound(const ExaminationResult& result) {
  // Every threat is listed first, so the user sees at once what was found; automatic deletion then
  // turns each row it removes to deleted, and a threat that stays keeps its risky row.
  rows_.Clear();
  listing_ = true;
  UpdateButtons();
  std::vector<ThreatRowModel::Row> rows;
  rows.reserve(static_cast<size_t>(result.threats.size()));
  for (const QString& threat : result.threats) {
    rows.push_back({threat, riskyLabel_, image::kRiskyRow, result.signatures.value(threat)});
  }
  rows_.AppendRows(rows);
}

void CShieldChildDlg::OnExaminationFinished(bool threatsFound) {
  if (!threatsFound) return;  // the rows of the last examination that found any stay
  listing_ = false;
  UpdateButtons();
  update();
}

void CShieldChildDlg::OnRowsDeleted(UsbFlow flow, const QList<RowOutcome>& outcomes) {
  if (flow != UsbFlow::Examination && flow != UsbFlow::DeleteResultRows) return;
  // A threat that automatic deletion leaves keeps its risky row; one left by the buttons says so.
  const QString& failedLabel = flow == UsbFlow::Examination ? riskyLabel_ : failedLabel_;
  for (const RowOutcome& outcome : outcomes) {
    if (outcome.row >= rows_.rowCount()) continue;
    rows_.SetState(outcome.row, outcome.deleted ? deletedLabel_ : failedLabel,
                   outcome.deleted ? image::kDeletedRow : image::kRiskyRow);
  }
}

void CShieldChildDlg::OnDeletionFinished(UsbFlow flow, bool allDeleted) {
  if (flow != UsbFlow::DeleteResultRows) return;
  services_.setProtectionState(AllRowsDeleted());
  deleting_ = false;
  UpdateButtons();
  update();
  if (!allDeleted) OpenPageMessage(*this, text::kMaybeReadOnly);
}

void CShieldChildDlg::DeleteSelected() { StartDeletion(false); }

void CShieldChildDlg::DeleteAll() { StartDeletion(true); }

void CShieldChildDlg::StartDeletion(bool everyRow) {
  // The buttons go grey at the click, so a second click can't start a second run meanwhile.
  if (deleting_) return;
  deleting_ = true;
  UpdateButtons();
  usb_.StartDeletion(UsbFlow::DeleteResultRows, CollectRows(rows_, *view_, everyRow));
}

void CShieldChildDlg::SafeOpen() { usb_.StartSafeOpen(); }

void CShieldChildDlg::RunTrayCommand(int command) {
  if (command == tray::kSafeOpen) SafeOpen();
}

void CShieldChildDlg::OnAutoDeleteToggled(bool ticked) {
  if (ticked) {
    // A file that can't be written leaves the box as the user set it; the next start reads the old value.
    WriteAutoDelete(settingsFile_, true);
    usb_.SetAutomaticDeletion(true);
    return;
  }
  // Off only once allowed: the box stays ticked until then.
  SetAutoDeleteBox(true);
  RunWithPassword(passwordDialog_, services_.changes, this, this, [this](const QString&) { SwitchAutoDeleteOff(); });
}

void CShieldChildDlg::SwitchAutoDeleteOff() {
  WriteAutoDelete(settingsFile_, false);
  usb_.SetAutomaticDeletion(false);
  SetAutoDeleteBox(false);
}

void CShieldChildDlg::SetAutoDeleteBox(bool ticked) {
  const QSignalBlocker quiet(autoDelete_);  // the program's own tick is no user's switch
  autoDelete_->setChecked(ticked);
}

}  // namespace pylondex
