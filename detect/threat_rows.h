#pragma once
// The rows of a page's threat view: the path, its state label and the id of its state icon.
// Lives on the window's thread; workers hand their changes to it.
#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace pylondex {

class ThreatRowModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kIconRole = Qt::UserRole + 1;  // the state icon's resource id, on column 0

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void SetHeaders(const QString& threat, const QString& state);
  void Clear();
  struct Row {
    QString path;
    QString label;
    int icon = 0;
    QString signature = {};  // what clamd named it, shown after the path; empty for the rules' threats
  };
  // The text of a row's threat column: its path, and the signature when there is one.
  static QString ThreatText(const Row& row);
  void AppendRows(const std::vector<Row>& rows);
  void SetState(int row, const QString& label, int icon);
  const Row& At(int row) const { return rows_[static_cast<size_t>(row)]; }

 private:
  std::vector<Row> rows_;
  QString headers_[2];
};

}  // namespace pylondex
