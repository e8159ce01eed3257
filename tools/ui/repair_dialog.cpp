/*
 * Runs the system repair as a relay between a worker, the UI thread and the privileged helper.
 * StartRepair checks RepairNeeded and puts RunRepairWorker on a worker. That worker clears the
 * list, runs the user's policy steps, then posts RepairMachine to the UI thread. On the helper's
 * Done, RunRepairAfterMachine runs the browser steps on a worker. Rows reach the list through
 * ListRows in batches, and the start button stays grey from the click until one of these paths
 * ends.
 */
#include "tools/ui/repair_dialog.h"

#include <QPointer>
#include <QPushButton>

#include "platform/platform_report.h"
#include "platform/processes/hand_over_batches.h"
#include "platform/ui/ui_thread.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/look.h"
#include "tools/repair.h"
#include "tools/ui/result_list.h"
#include "tools/ui/tool_window_layout.h"

namespace pylondex {

namespace {

// Before the list is shown, fixed widths of 450 and 150 are used. Otherwise content takes four
// fifths, so width 500 gives 400 and 100.
std::vector<int> RepairColumnWidths(int width) {
  if (width <= 0) return {450, 150};
  const int content = width * 4 / 5;
  return {content, width - content};
}

}  // namespace

CToolsRepairDlg::CToolsRepairDlg(WorkerThreads& workers, ProtectedChanges& changes, QWidget* parent)
    : QDialog(parent), workers_(workers), changes_(changes), title_(LoadString(text::kRepairTitle)),
      restoredLabel_(LoadString(text::kRepairRestored)) {
  setObjectName(QStringLiteral("RepairWindow"));
  setWindowTitle(title_);
  setAccessibleName(title_);
  setModal(false);

  list_ = new ResultList({LoadString(text::kRepairContentColumn), LoadString(text::kRepairStatusColumn)},
                         RepairColumnWidths, this);
  list_->setObjectName(QStringLiteral("RepairList"));
  list_->setAccessibleName(title_);

  start_ = new QPushButton(LoadString(text::kRepairStart), this);
  start_->setObjectName(QStringLiteral("RepairStartButton"));
  start_->setAccessibleName(start_->text());
  start_->setDefault(true);
  connect(start_, &QPushButton::clicked, this, &CToolsRepairDlg::StartRepair);

  LayOutToolWindow(*this, list_, {start_});
  resize(look::DialogUnits(480, 260));
}

void CToolsRepairDlg::StartRepair() {
  if (!RepairNeeded(platform::CurrentPlatformReport())) {
    OpenMessage(this, LoadString(text::kRepairNotNeeded), QMessageBox::Information, QMessageBox::Ok, {}, title_);
    return;
  }
  // Grey at the click, so a second click can't start a second run meanwhile.
  start_->setEnabled(false);
  // The worker pool is the page's own, held by reference.
  workers_.Start([this] { RunRepairWorker(); });
}

void CToolsRepairDlg::ShowWorkerMessage(int textId, bool plain) {
  // plain drops both the icon and the window title from the message.
  ShowMessage(QPointer<QWidget>(this), LoadString(textId), plain ? QMessageBox::NoIcon : QMessageBox::Information,
              QMessageBox::Ok, QMessageBox::Cancel, plain ? QString() : title_);
}

void CToolsRepairDlg::ListRows(const std::function<void(const std::function<void(const QString&)>&)>& steps) {
  // Each batch is appended on the UI thread, and what RunOnUiThread answers goes back to the
  // batches.
  HandOverBatches<QString> batches([this](std::vector<QString>&& labels) {
    return RunOnUiThread([&] {
      for (const QString& label : labels) list_->AppendRow({IsolateLtr(label), restoredLabel_});
    });
  });
  steps([&](const QString& label) { batches.Add(label); });
  // Sends on the last, partly filled batch.
  batches.Flush();
}

void CToolsRepairDlg::RunRepairWorker() {
  // Stops when the clear can't be run on the UI thread; the steps never start.
  if (!RunOnUiThread([this] { list_->Clear(); })) return;
  RepairOutcome outcome = RepairOutcome::Done;
  // ListRows runs the steps in this call, so outcome is set before the check below.
  ListRows([&](const auto& addRow) { outcome = RunUserRepairSteps(addRow); });
  // The user's key didn't open, so nothing was changed. The machine's part is skipped and the
  // button comes back.
  if (outcome == RepairOutcome::UserKeyUnopened) {
    ShowWorkerMessage(text::kRegistryAccessFailed, false);
    RunOnUiThread([this] { start_->setEnabled(true); });
    return;
  }
  // Posted with a guarded pointer, so a window that is gone by then starts no helper request.
  PostToUiThread([self = QPointer<CToolsRepairDlg>(this)] {
    if (self) self->RepairMachine();
  });
}

void CToolsRepairDlg::RepairMachine() {
  changes_.RepairMachine(this, [this](ChangeOutcome outcome) {
    if (outcome == ChangeOutcome::Done) {
      // The button stays grey until the browser steps are done.
      workers_.Start([this] { RunRepairAfterMachine(); });
      return;
    }
    start_->setEnabled(true);
    if (outcome == ChangeOutcome::Unavailable) {
      OpenMessage(this, LoadString(text::kHelperUnavailable));
      return;
    }
    // The machine's keys can't be reached: the user's steps stay made, as when the key won't open.
    OpenMessage(this, LoadString(text::kRegistryAccessFailed));
  });
}

void CToolsRepairDlg::RunRepairAfterMachine() {
  ListRows([](const auto& addRow) { RunUserRepairStepsAfterMachine(addRow); });
  // The button is enabled before the done message is shown.
  RunOnUiThread([this] { start_->setEnabled(true); });
  ShowWorkerMessage(text::kRepairDone, false);
}

}  // namespace pylondex
