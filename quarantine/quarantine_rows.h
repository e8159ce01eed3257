#pragma once
// The rows of the quarantine page: the origin path in column 0, the quarantine file in column 1.
// The rows are the only record of what is listed. Lives on the window's thread; workers hand their
// rows to it.
#include <QAbstractTableModel>
#include <QString>

#include <vector>

#include "quarantine/quarantine_list.h"

namespace pylondex {

class QuarantineRowModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void SetHeaders(const QString& origin, const QString& quarantine);
  void Clear();
  void AppendRows(const std::vector<QuarantineEntry>& rows);
  const QuarantineEntry& At(int row) const { return rows_[static_cast<size_t>(row)]; }

 private:
  std::vector<QuarantineEntry> rows_;
  QString headers_[2];
};

}  // namespace pylondex
