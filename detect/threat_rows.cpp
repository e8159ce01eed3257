/*
 * Keeps the threat rows in a vector and shows them as a flat two-column table: column 0 holds the
 * threat text and icon id, column 1 the state label. Appends, state changes and clears go through
 * Qt's insert, change and reset notices, so attached views stay in step.
 */
#include "detect/threat_rows.h"

namespace pylondex {

QString ThreatRowModel::ThreatText(const Row& row) {
  // For example, path "E:/a.exe" with signature "X" shows as "E:/a.exe (X)".
  return row.signature.isEmpty() ? row.path : row.path + QStringLiteral(" (") + row.signature + QLatin1Char(')');
}

int ThreatRowModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ThreatRowModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant ThreatRowModel::data(const QModelIndex& index, int role) const {
  // With no parent, rowCount() gives the row total, so an index past the end yields an empty value
  // instead of reading outside the vector.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = rows_[static_cast<size_t>(index.row())];
  if (role == Qt::DisplayRole) return index.column() == 0 ? ThreatText(row) : row.label;
  if (role == kIconRole && index.column() == 0) return row.icon;
  return {};
}

QVariant ThreatRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1) return {};
  return headers_[section];
}

void ThreatRowModel::SetHeaders(const QString& threat, const QString& state) {
  headers_[0] = threat;
  headers_[1] = state;
  emit headerDataChanged(Qt::Horizontal, 0, 1);
}

void ThreatRowModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void ThreatRowModel::AppendRows(const std::vector<Row>& rows) {
  if (rows.empty()) return;
  const int first = rowCount();
  // Qt wants an inclusive range: two rows appended to three give first 3 and last 4.
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.insert(rows_.end(), rows.begin(), rows.end());
  endInsertRows();
}

void ThreatRowModel::SetState(int row, const QString& label, int icon) {
  if (row < 0 || row >= rowCount()) return;
  Row& target = rows_[static_cast<size_t>(row)];
  target.label = label;
  target.icon = icon;
  emit dataChanged(index(row, 0), index(row, 1));
}

}  // namespace pylondex
