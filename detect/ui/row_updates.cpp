#include "detect/ui/row_updates.h"

#include "detect/threat_deletion.h"
#include <QPointer>

#include <mutex>

#include "detect/ui/threat_view.h"
#include "platform/program_locks.h"
#include "platform/ui/ui_thread.h"
#include "platform/usb_drives.h"
#include "res/strings.h"
#include "res/text_ids.h"

namespace pylondex {

RowAppender::RowAppender(ThreatRowModel& model)
    : batches_([&model](std::vector<ThreatRowModel::Row>&& rows) {
        return RunOnUiThread([&] { model.AppendRows(rows); });
      }) {}

RowsToDelete CollectRows(const ThreatRowModel& model, const ThreatView& view, bool everyRow) {
  RowsToDelete collected;
  if (everyRow) {
    for (int row = 0; row < model.rowCount(); ++row) collected.rows.push_back(row);
  } else {
    collected.rows = view.SelectedRows();
  }
  for (const int row : collected.rows) collected.paths.append(model.At(row).path);
  return collected;
}

bool DeleteRowThreats(const RowsToDelete& rows, const QStringList& driveRoots,
                      const std::function<void(int row, bool deleted)>& show) {
  struct Outcome {
    int row;
    bool deleted;
  };
  HandOverBatches<Outcome> batches([&](std::vector<Outcome>&& outcomes) {
    return RunOnUiThread([&] {
      for (const Outcome& outcome : outcomes) show(outcome.row, outcome.deleted);
    });
  });
  const bool allDeleted = DeleteThreats(rows.paths, driveRoots, [&](qsizetype index, bool deleted) {
    return batches.Add({rows.rows[static_cast<size_t>(index)], deleted});
  });
  return batches.Flush() && allDeleted;
}

void RunRowDeletion(QWidget& page, ThreatRowModel& model, const ThreatView& view, bool everyRow, int busyText,
                    const std::function<void(int row, bool deleted)>& show, const std::function<void()>& finished) {
  // The drive list is copied before the examination lock is tried: the two are never held together.
  const QStringList driveRoots = DriveRoots(UsbDriveList::Shared().PrunedCopy());
  std::unique_lock examination(ExaminationLock(), std::try_to_lock);
  if (!examination.owns_lock()) {
    RunOnUiThread(finished);
    ShowWorkerMessage(page, busyText);
    return;
  }
  RowsToDelete rows;
  RunOnUiThread([&] { rows = CollectRows(model, view, everyRow); });
  const bool allDeleted = DeleteRowThreats(rows, driveRoots, show);
  // The lock goes before the buttons come back, so a click at once never finds the drives busy.
  examination.unlock();
  RunOnUiThread(finished);
  if (!allDeleted) ShowWorkerMessage(page, text::kMaybeReadOnly);
}

void ShowWorkerMessage(QWidget& page, int textId) {
  QPointer<QWidget> parent;
  RunOnUiThread([&] {
    if (page.window()->isVisible()) parent = page.window();
  });
  ShowMessage(parent, LoadString(textId));
}

}  // namespace pylondex
