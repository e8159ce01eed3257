#pragma once
// The result list of a tool window: text rows with grid lines and whole rows selected, each column
// as wide as its share of the list's client width.
#include <QStandardItemModel>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <vector>

namespace pylondex {

class ResultList : public QTableView {
  Q_OBJECT
 public:
  // The column widths for a client width (which may be zero or less before the list is shown).
  using ColumnWidths = std::function<std::vector<int>(int clientWidth)>;

  ResultList(const QStringList& headers, ColumnWidths widths, QWidget* parent = nullptr);

  // Appends a row; each cell is shown as given (wrap left-to-right text before).
  void AppendRow(const QStringList& cells);
  void Clear();
  int RowCount() const;
  QString Cell(int row, int column) const;
  // The selected rows, in ascending order.
  std::vector<int> SelectedRows() const;
  void SelectRow(int row);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitColumns();

  QStandardItemModel rows_;
  ColumnWidths widths_;
};

}  // namespace pylondex
