/*
 * Builds the rows and paths that a Delete button hands to the USB service, and opens a page's
 * message over the window only while the window shows.
 */
#include "detect/ui/row_updates.h"

#include "detect/ui/threat_view.h"
#include "platform/ui/ui_thread.h"
#include "res/strings.h"

namespace pylondex {

RowsToDelete CollectRows(const ThreatRowModel& model, const ThreatView& view, bool everyRow) {
  RowsToDelete collected;
  if (everyRow) {
    for (int row = 0; row < model.rowCount(); ++row) collected.rows.push_back(row);
  } else {
    collected.rows = view.SelectedRows();
  }
  // paths[i] is always the path of rows[i].
  for (const int row : collected.rows) collected.paths.append(model.At(row).path);
  return collected;
}

void OpenPageMessage(QWidget& page, int textId) {
  QWidget* window = page.window();
  OpenMessage(window->isVisible() ? window : nullptr, LoadString(textId));
}

}  // namespace pylondex
