/*
 * Shows the quarantine rows through an identity proxy that wraps their display and tool-tip text
 * with IsolateLtr, and passes every other role through unchanged.
 */
#include "quarantine/ui/quarantine_view.h"

#include <QIdentityProxyModel>

#include "quarantine/quarantine_rows.h"
#include "res/strings.h"

namespace pylondex {

namespace {

constexpr int kOriginPercent = 30;

// Both columns hold paths: each is isolated so that it keeps its left-to-right order.
class PathsLeftToRight : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return QIdentityProxyModel::data(index, role);
    // Tool tips reuse the display text, so a tip always matches the shown path. An invalid value,
    // as for an empty cell, is returned untouched.
    const QVariant path = QIdentityProxyModel::data(index, Qt::DisplayRole);
    return path.isValid() ? QVariant(IsolateLtr(path.toString())) : path;
  }
};

}  // namespace

QuarantineView::QuarantineView(QuarantineRowModel& rows, QWidget* parent) : ResultListView(kOriginPercent, parent) {
  setObjectName(QStringLiteral("QuarantineView"));
  // The view owns the proxy; `rows` must outlive the view.
  auto* look = new PathsLeftToRight(this);
  look->setSourceModel(&rows);
  setModel(look);
}

}  // namespace pylondex
