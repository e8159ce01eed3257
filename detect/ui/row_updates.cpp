#include "detect/ui/row_updates.h"

#include "detect/threat_deletion.h"
#include "detect/ui/threat_view.h"
#include "platform/ui/ui_thread.h"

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

}  // namespace pylondex
