#pragma once
// A result list of a page: grid lines, whole rows selected (several with Ctrl or Shift), no
// editing, and two columns whose widths are fractions of the list's width: the first takes
// `firstColumnPercent`, the second the rest.
#include <QTableView>

#include <vector>

namespace pylondex {

// The look every result list shares: grid lines, whole rows selected (several with Ctrl or Shift),
// no editing, one line a row with long texts shortened in the middle, fixed columns.
void ApplyResultListLook(QTableView& view);

class ResultListView : public QTableView {
  Q_OBJECT
 public:
  ResultListView(int firstColumnPercent, QWidget* parent = nullptr);

  // The model rows of the selected rows, in row order.
  std::vector<int> SelectedRows() const;
  // Adds model row `row` to the selection, as a click with Ctrl held does.
  void SelectRow(int row);

 // Columns are fitted as soon as a model is set.
  void setModel(QAbstractItemModel* model) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitColumns();

  int firstColumnPercent_;
};

}  // namespace pylondex
