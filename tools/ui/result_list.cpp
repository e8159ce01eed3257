/*
 * A table view that owns its item model and fills it with text rows. widths_ turns the viewport's
 * width into column widths. They are applied at construction and again on each resize, so the
 * columns follow the window.
 */
#include "tools/ui/result_list.h"

#include <QAbstractButton>
#include <QHeaderView>

#include <algorithm>

#include "platform/ui/result_list_view.h"
#include "res/strings.h"
#include "res/text_ids.h"

namespace pylondex {

ResultList::ResultList(const QStringList& headers, ColumnWidths widths, QWidget* parent)
    : QTableView(parent), widths_(std::move(widths)) {
  rows_.setHorizontalHeaderLabels(headers);
  setModel(&rows_);
  ApplyResultListLook(*this);
  // The header's accessible name is all column titles joined into one string.
  horizontalHeader()->setAccessibleName(headers.join(QStringLiteral("، ")));
  // The table's corner button selects every row.
  if (auto* corner = findChild<QAbstractButton*>()) corner->setAccessibleName(LoadString(text::kSelectAllRows));
  // At construction the viewport may have no width yet, which is why the width functions handle
  // zero or less.
  FitColumns();
}

void ResultList::AppendRow(const QStringList& cells) {
  QList<QStandardItem*> items;
  for (const QString& cell : cells) {
    auto* item = new QStandardItem(cell);
    item->setToolTip(cell);
    items.append(item);
  }
  rows_.appendRow(items);
}

void ResultList::Clear() { rows_.removeRows(0, rows_.rowCount()); }

int ResultList::RowCount() const { return rows_.rowCount(); }

QString ResultList::Cell(int row, int column) const { return rows_.data(rows_.index(row, column)).toString(); }

std::vector<int> ResultList::SelectedRows() const {
  std::vector<int> rows;
  // The sort puts the rows in ascending order.
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ResultList::SelectRow(int row) {
  selectionModel()->select(rows_.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ResultList::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitColumns();
}

void ResultList::FitColumns() {
  const std::vector<int> widths = widths_(viewport()->width());
  // Only as many columns are sized as the function returns widths for.
  for (size_t column = 0; column < widths.size(); ++column) setColumnWidth(static_cast<int>(column), widths[column]);
}

}  // namespace pylondex
