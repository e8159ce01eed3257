#include "detect/ui/threat_view.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>

#include <algorithm>
#include <map>

#include "detect/threat_rows.h"
#include "res/strings.h"
#include "res/ui/images.h"

namespace pylondex {

namespace {

constexpr int kIconSide = 16;

// What the rows look like: the state icon by its id, and the path isolated so that it keeps its
// left-to-right order inside the right-to-left view.
class ThreatRowLook : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    if (index.column() != 0) return QIdentityProxyModel::data(index, role);
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        return IsolateLtr(QIdentityProxyModel::data(index, Qt::DisplayRole).toString());
      case Qt::DecorationRole:
        return Icon(QIdentityProxyModel::data(index, ThreatRowModel::kIconRole).toInt());
      default:
        return QIdentityProxyModel::data(index, role);
    }
  }

 private:
  QIcon Icon(int id) const {
    if (id == 0) return {};
    auto found = icons_.find(id);
    if (found == icons_.end()) found = icons_.emplace(id, LoadImage(id)).first;
    return found->second;
  }
  mutable std::map<int, QIcon> icons_;
};

}  // namespace

ThreatView::ThreatView(ThreatRowModel& rows, QWidget* parent) : QTableView(parent) {
  setObjectName(QStringLiteral("ThreatView"));
  auto* look = new ThreatRowLook(this);
  look->setSourceModel(&rows);
  setModel(look);
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(kIconSide, kIconSide));
  setWordWrap(false);
  // A long path keeps its drive and its file name; the folders between give way.
  setTextElideMode(Qt::ElideMiddle);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  FitColumns();
}

std::vector<int> ThreatView::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ThreatView::SelectRow(int row) {
  selectionModel()->select(model()->index(row, 0),
                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ThreatView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitColumns();
}

void ThreatView::FitColumns() {
  const int width = viewport()->width();
  // Before the view has a width of its own, the widths of the page at its usual size.
  const int path = width > 0 ? width * 4 / 5 : 450;
  const int state = width > 0 ? width - path : 150;
  setColumnWidth(0, path);
  setColumnWidth(1, state);
}

}  // namespace pylondex
