#pragma once
// Changes that a worker makes to a page's threat rows. Rows and outcomes reach the window's thread
// in batches, so a long list costs the window a handful of hand-overs and the worker waits for
// each, which keeps what is on its way bounded.
#include <QStringList>

#include <functional>
#include <vector>

#include "detect/threat_rows.h"
#include "platform/hand_over_batches.h"

namespace pylondex {

class ThreatView;

// Appends rows to a page's model from a worker.
class RowAppender {
 public:
  explicit RowAppender(ThreatRowModel& model);
  // False once the window has gone; nothing more is sent then.
  bool Add(ThreatRowModel::Row row) { return batches_.Add(std::move(row)); }
  bool Flush() { return batches_.Flush(); }

 private:
  HandOverBatches<ThreatRowModel::Row> batches_;
};

struct RowsToDelete {
  std::vector<int> rows;
  QStringList paths;  // the path of each of `rows`
};

// On the window's thread: every row, or the selected ones, in row order.
RowsToDelete CollectRows(const ThreatRowModel& model, const ThreatView& view, bool everyRow);

// On a worker: deletes the threats of `rows` in order, touching only files below `driveRoots`, and
// hands each outcome to the window's thread, where `show` marks the row. True when every threat is
// gone and the window took every outcome.
bool DeleteRowThreats(const RowsToDelete& rows, const QStringList& driveRoots,
                      const std::function<void(int row, bool deleted)>& show);

}  // namespace pylondex
