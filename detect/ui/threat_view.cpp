#include "detect/ui/threat_view.h"

#include <QIdentityProxyModel>

#include <map>

#include "detect/threat_rows.h"
#include "res/strings.h"
#include "res/ui/images.h"

namespace pylondex {

namespace {

constexpr int kIconSide = 16;
constexpr int kPathPercent = 80;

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

ThreatView::ThreatView(ThreatRowModel& rows, QWidget* parent) : ResultListView(kPathPercent, parent) {
  setObjectName(QStringLiteral("ThreatView"));
  setIconSize(QSize(kIconSide, kIconSide));
  auto* look = new ThreatRowLook(this);
  look->setSourceModel(&rows);
  setModel(look);
}

}  // namespace pylondex
