#pragma once
// Changes that a worker makes to a page's threat rows. Rows and outcomes reach the window's thread
// in batches, so a long list costs the window a handful of hand-overs and the worker waits for
// each, which keeps what is on its way bounded.
#include <QStringList>

#include <functional>
#include <vector>

#include "detect/threat_rows.h"
#include "platform/hand_over_batches.h"

class QWidget;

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

// On a worker: one run of a page's Delete or Delete all button over the rows of `view`. The drive
// list is copied first; then the examination lock is only tried, and when it is taken `busyText`
// is shown and nothing deleted. Each outcome reaches `show` on the window's thread, and `finished`
// runs there once the run is over, whichever way; after a run with a failure, a message says the
// drive may be read-only.
void RunRowDeletion(QWidget& page, ThreatRowModel& model, const ThreatView& view, bool everyRow, int busyText,
                    const std::function<void(int row, bool deleted)>& show, const std::function<void()>& finished);

// A message box for a worker of `page`, over the main window while it is up.
void ShowWorkerMessage(QWidget& page, int textId);

}  // namespace pylondex
