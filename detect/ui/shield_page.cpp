#include "detect/ui/shield_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "detect/threat_deletion.h"
#include "detect/threat_rules.h"
#include "detect/ui/row_updates.h"
#include "detect/ui/safe_open.h"
#include "detect/ui/threat_view.h"
#include "platform/ui/ui_thread.h"
#include "protect/settings.h"
#include "protect/ui/my_button.h"
#include "protect/ui/password_dialogs.h"
#include "res/image_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/tray_commands.h"
#include "res/ui/look.h"

namespace pylondex {

CShieldChildDlg::CShieldChildDlg(PageServices services, QWidget* parent)
    : ChildPage(parent),
      services_(std::move(services)),
      riskyLabel_(LoadString(text::kRisky)),
      deletedLabel_(LoadString(text::kDeleted)),
      failedLabel_(LoadString(text::kDeleteFailed)),
      settingsFile_(ProgramSettingsFile()),
      autoDeleteOn_(IsAutoDeleteOn(settingsFile_)) {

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
  autoDelete_->setChecked(autoDeleteOn_);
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
}

bool CShieldChildDlg::AllRowsDeleted() const { return AllDeleted(rows_, deletedLabel_); }

void CShieldChildDlg::UpdateButtons() {
  const bool enabled = !listing_ && !deleting_;
  delete_->setEnabled(enabled);
  deleteAll_->setEnabled(enabled);
}

void CShieldChildDlg::ShowWorkerMessage(int textId) { pylondex::ShowWorkerMessage(*this, textId); }

bool CShieldChildDlg::ListRows(const QStringList& threats, const QHash<QString, QString>& signatures) {
  RowAppender batches(rows_);
  for (const QString& threat : threats) {
    if (!batches.Add({threat, riskyLabel_, image::kRiskyRow, signatures.value(threat)})) return false;
  }
  return batches.Flush();
}

bool CShieldChildDlg::DeleteRowThreats(const RowsToDelete& rows, const QStringList& driveRoots,
                                       const QString& failedLabel) {
  return pylondex::DeleteRowThreats(rows, driveRoots, [&](int row, bool deleted) {
    rows_.SetState(row, deleted ? deletedLabel_ : failedLabel, deleted ? image::kDeletedRow : image::kRiskyRow);
  });
}

bool CShieldChildDlg::ShowExaminationResult(const QStringList& threats, const QStringList& driveRoots,
                                            const QHash<QString, QString>& signatures) {
  const bool automatic = autoDeleteOn_;
  if (threats.isEmpty()) return true;
  if (!RunOnUiThread([this] {
        rows_.Clear();
        listing_ = true;
        UpdateButtons();
      })) {
    return false;
  }
  // Every threat is listed first, so the user sees at once what was found; automatic deletion then
  // turns each row it removes to deleted, and a threat that stays keeps its risky row.
  bool allGone = false;
  if (ListRows(threats, signatures) && automatic) {
    RowsToDelete rows{std::vector<int>(static_cast<size_t>(threats.size())), threats};
    for (size_t row = 0; row < rows.rows.size(); ++row) rows.rows[row] = static_cast<int>(row);
    allGone = DeleteRowThreats(rows, driveRoots, riskyLabel_);
  }
  RunOnUiThread([this] {
    listing_ = false;
    UpdateButtons();
    update();
  });
  return allGone;
}

void CShieldChildDlg::DeleteSelected() { StartDeletion(false); }

void CShieldChildDlg::DeleteAll() { StartDeletion(true); }

void CShieldChildDlg::StartDeletion(bool everyRow) {
  // The buttons go grey at the click, so a second click can't start a second run meanwhile.
  if (deleting_) return;
  deleting_ = true;
  UpdateButtons();
  services_.workers.Start([this, everyRow] { RunDeletion(everyRow); });
}

void CShieldChildDlg::RunDeletion(bool everyRow) {
  RunRowDeletion(
      *this, rows_, *view_, everyRow, text::kDrivesBusy,
      [this](int row, bool deleted) {
        rows_.SetState(row, deleted ? deletedLabel_ : failedLabel_, deleted ? image::kDeletedRow : image::kRiskyRow);
      },
      [this] {
        services_.setProtectionState(AllRowsDeleted());
        deleting_ = false;
        UpdateButtons();
        update();
      });
}

void CShieldChildDlg::SafeOpen() {
  services_.workers.Start([this] { SafeOpenDrives(*this); });
}

void CShieldChildDlg::RunTrayCommand(int command) {
  if (command == tray::kSafeOpen) SafeOpen();
}

void CShieldChildDlg::OnAutoDeleteToggled(bool ticked) {
  if (ticked) {
    // A file that can't be written leaves the box as the user set it; the next start reads the old value.
    WriteAutoDelete(settingsFile_, true);
    autoDeleteOn_ = true;
    return;
  }
  // Off only once allowed: the box stays ticked until then.
  SetAutoDeleteBox(true);
  RunWithPassword(passwordDialog_, services_.changes, this, this, [this](const QString&) { SwitchAutoDeleteOff(); });
}

void CShieldChildDlg::SwitchAutoDeleteOff() {
  WriteAutoDelete(settingsFile_, false);
  autoDeleteOn_ = false;
  SetAutoDeleteBox(false);
}

void CShieldChildDlg::SetAutoDeleteBox(bool ticked) {
  const QSignalBlocker quiet(autoDelete_);  // the program's own tick is no user's switch
  autoDelete_->setChecked(ticked);
}

}  // namespace pylondex
