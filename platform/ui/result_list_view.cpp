#include "platform/ui/result_list_view.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

namespace pylondex {

void ApplyResultListLook(QTableView& view) {
  view.setShowGrid(true);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setSelectionMode(QAbstractItemView::ExtendedSelection);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.setWordWrap(false);
  // Tab leaves the list for the buttons below it; the arrows go from row to row. (A table's Tab goes
  // from cell to cell and round again from the last: a keyboard user would never get out.)
  view.setTabKeyNavigation(false);
  // A long path keeps its start and its file name; the folders between give way.
  view.setTextElideMode(Qt::ElideMiddle);
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.verticalHeader()->hide();
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 8);
  view.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.horizontalHeader()->setHighlightSections(false);
}

ResultListView::ResultListView(int firstColumnPercent, QWidget* parent)
    : QTableView(parent), firstColumnPercent_(firstColumnPercent) {
  ApplyResultListLook(*this);
}

void ResultListView::setModel(QAbstractItemModel* model) {
  QTableView::setModel(model);
  FitColumns();
}

std::vector<int> ResultListView::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ResultListView::SelectRow(int row) {
  selectionModel()->select(model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ResultListView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitColumns();
}

void ResultListView::FitColumns() {
  const int width = viewport()->width();
  // Before the list has a width of its own, the widths of a page at its usual size.
  const int first = width > 0 ? width * firstColumnPercent_ / 100 : 450;
  const int second = width > 0 ? width - first : 150;
  setColumnWidth(0, first);
  setColumnWidth(1, second);
}

}  // namespace pylondex
