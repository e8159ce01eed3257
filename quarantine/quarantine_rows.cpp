/*
 * Serves QuarantineEntry rows to Qt views as a flat two-column table. Clear and AppendRows wrap
 * each change in the model's reset or insert notifications, so attached views stay in step with
 * rows_.
 */
#include "quarantine/quarantine_rows.h"

namespace pylondex {

int QuarantineRowModel::rowCount(const QModelIndex& parent) const {
  // A valid parent asks for a child level, and this flat table has none.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int QuarantineRowModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant QuarantineRowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
  const QuarantineEntry& row = rows_[static_cast<size_t>(index.row())];
  return index.column() == 0 ? row.origin : row.path;
}

QVariant QuarantineRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1) return {};
  return headers_[section];
}

void QuarantineRowModel::SetHeaders(const QString& origin, const QString& quarantine) {
  headers_[0] = origin;
  headers_[1] = quarantine;
  emit headerDataChanged(Qt::Horizontal, 0, 1);
}

void QuarantineRowModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void QuarantineRowModel::AppendRows(const std::vector<QuarantineEntry>& rows) {
  if (rows.empty()) return;
  const int first = rowCount();
  // Appending three rows to five announces an insert of rows 5 to 7 before the vector grows.
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.insert(rows_.end(), rows.begin(), rows.end());
  endInsertRows();
}

}  // namespace pylondex
