#pragma once
// The list of threat rows on a page: the path in column 0 with the row's state icon, the state
// label in column 1. Grid lines, whole rows selected, column 0 taking 80 % of the width. Paths
// read left to right inside the right-to-left window.
#include <QTableView>

namespace pylondex {

class ThreatRowModel;

class ThreatView : public QTableView {
  Q_OBJECT
 public:
  ThreatView(ThreatRowModel& rows, QWidget* parent = nullptr);

  // The model rows of the selected rows, in row order.
  std::vector<int> SelectedRows() const;
  // Adds model row `row` to the selection, as a click with Ctrl held does.
  void SelectRow(int row);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitColumns();
};

}  // namespace pylondex
