#include "quarantine/ui/quarantine_page.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/processes/hand_over_batches.h"
#include "platform/ui/my_button.h"
#include "platform/ui/ui_thread.h"
#include "quarantine/store.h"
#include "quarantine/ui/quarantine_view.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/look.h"

namespace pylondex {

namespace {

// Rows are cheap to add and the list is costly to draw: a batch holds what a few hundredths of a
// second of reading found, up to this many rows.
constexpr int kRowsPerBatch = 1000;

int NoticeFor(int restored) {
  switch (restored) {
    case restore::kToOrigin:
      return text::kRestoredToOrigin;
    case restore::kToDesktop:
      return text::kRestoredToDesktop;
    default:
      return text::kRestoreFailed;
  }
}

QPushButton* MakeButton(int textId, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(LoadString(textId), parent);
  button->setObjectName(name);
  button->setAccessibleName(button->text());
  button->setAutoDefault(false);  // Enter starts nothing
  return button;
}

}  // namespace

CQuarantineChildDlg::CQuarantineChildDlg(PageServices services, QWidget* parent)
    : ChildPage(parent), services_(std::move(services)) {
  header_ = new CMyButton(this);
  header_->setObjectName(QStringLiteral("QuarantineHeader"));
  header_->setText(LoadString(text::kQuarantineTitle));
  header_->SetDescription(LoadString(text::kQuarantineDescription));
  header_->setAccessibleName(header_->text());
  header_->setAccessibleDescription(header_->Description());
  header_->SetHoverTracking(false);
  header_->SetCaptionColour(look::kHeadingGrey);
  header_->setFocusPolicy(Qt::NoFocus);

  rows_.SetHeaders(LoadString(text::kOriginColumn), LoadString(text::kQuarantineColumn));
  view_ = new QuarantineView(rows_, this);
  view_->setAccessibleName(LoadString(text::kQuarantineTitle));
  view_->setAccessibleDescription(header_->Description());

  refresh_ = MakeButton(text::kRefresh, QStringLiteral("RefreshButton"), this);
  restore_ = MakeButton(text::kRestore, QStringLiteral("RestoreButton"), this);
  restore_->setToolTip(LoadString(text::kRestoreTip));
  restore_->setAccessibleDescription(restore_->toolTip());
  empty_ = MakeButton(text::kEmptyQuarantine, QStringLiteral("EmptyButton"), this);
  empty_->setToolTip(LoadString(text::kEmptyQuarantineTip));
  empty_->setAccessibleDescription(empty_->toolTip());
  connect(refresh_, &QPushButton::clicked, this, &CQuarantineChildDlg::RefreshQuarantineList);
  connect(restore_, &QPushButton::clicked, this, &CQuarantineChildDlg::RestoreSelected);
  connect(empty_, &QPushButton::clicked, this, &CQuarantineChildDlg::EmptyQuarantine);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(look::DialogUnitsX(6));
  actions->addWidget(refresh_);
  actions->addWidget(restore_);
  actions->addWidget(empty_);
  actions->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(look::DialogUnitsX(8), look::DialogUnitsY(4), look::DialogUnitsX(8), look::DialogUnitsY(6));
  layout->setSpacing(look::DialogUnitsY(5));
  layout->addWidget(header_);
  layout->addWidget(view_, 1);
  layout->addLayout(actions);
}

void CQuarantineChildDlg::OnShown() { RefreshQuarantineList(); }

void CQuarantineChildDlg::StartAction(std::function<void()> work) {
  // The buttons go grey at the click, so a second click can't start a second action meanwhile.
  busy_ = true;
  for (QPushButton* button : {refresh_, restore_, empty_}) button->setEnabled(false);
  services_.workers.Start([this, work = std::move(work)] {
    work();
    RunOnUiThread([this] { EndAction(); });
  });
}

void CQuarantineChildDlg::EndAction() {
  busy_ = false;
  for (QPushButton* button : {refresh_, restore_, empty_}) button->setEnabled(true);
  if (refreshWanted_) RefreshQuarantineList();
}

void CQuarantineChildDlg::RefreshQuarantineList() {
  refreshWanted_ = busy_;
  if (busy_) return;
  StartAction([this] { ListRows(); });
}

bool CQuarantineChildDlg::ListRows() {
  if (!RunOnUiThread([this] { rows_.Clear(); })) return false;
  // A folder that can't be made lists nothing.
  QString folder;
  if (!GetQuarantineFolder(folder)) return true;
  // The worker goes on reading while the window adds the rows it has; the window's end of the
  // action is handed over after the last batch, so it comes after every row.
  HandOverBatches<QuarantineEntry> batches([this](std::vector<QuarantineEntry>&& rows) {
    return PostToUiThread([this, rows = std::move(rows)] { rows_.AppendRows(rows); });
  }, kRowsPerBatch);
  ListQuarantineFiles(folder, [&](QuarantineEntry&& entry) { return batches.Add(std::move(entry)); });
  return batches.Flush();
}

void CQuarantineChildDlg::RestoreSelected() {
  if (busy_) return;
  std::vector<QuarantineEntry> chosen;
  for (const int row : view_->SelectedRows()) chosen.push_back(rows_.At(row));
  if (chosen.empty()) return;
  StartAction([this, chosen = std::move(chosen)] { RunRestore(chosen); });
}

void CQuarantineChildDlg::RunRestore(const std::vector<QuarantineEntry>& chosen) {
  for (const QuarantineEntry& entry : chosen) {
    const int restored = RestoreQuarantinedFile(entry.path);
    QPointer<QWidget> parent;
    if (!RunOnUiThread([&] {
          if (window()->isVisible()) parent = window();
        })) {
      return;
    }
    // Only an OK button: any other answer means the windows have gone.
    if (ShowMessage(parent, FillPlaceholder(LoadString(NoticeFor(restored)), IsolateLtr(entry.origin))) !=
        QMessageBox::Ok) {
      return;
    }
  }
}

void CQuarantineChildDlg::EmptyQuarantine() {
  if (busy_ || rows_.rowCount() == 0) return;
  QStringList paths;
  for (int row = 0; row < rows_.rowCount(); ++row) paths.append(rows_.At(row).path);
  StartAction([this, paths = std::move(paths)] { RunEmpty(paths); });
}

void CQuarantineChildDlg::RunEmpty(const QStringList& paths) {
  // Only listed files go, and only from the quarantine folder; a failed delete is passed over and
  // the list made afterwards shows what stayed.
  QString folder;
  if (GetQuarantineFolder(folder)) {
    for (const QString& path : paths) DeleteQuarantineFile(folder, path);
  }
  ListRows();
}

}  // namespace pylondex
