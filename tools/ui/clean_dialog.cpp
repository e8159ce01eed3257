#include "tools/ui/clean_dialog.h"

#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "platform/processes/hand_over_batches.h"
#include "platform/ui/result_list_view.h"
#include "platform/ui/ui_thread.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/look.h"
#include "tools/browser_caches.h"
#include "tools/trash.h"
#include "tools/ui/tool_window_layout.h"

namespace pylondex {

CToolsCleanDlg::CToolsCleanDlg(QWidget* parent)
    : QDialog(parent),
      entryDeleted_(LoadString(text::kCacheEntryDeleted)),
      emptyTrash_(LoadString(text::kEmptyTrash)),
      succeeded_(LoadString(text::kCleanSucceeded)) {
  setObjectName(QStringLiteral("CleanWindow"));
  setWindowTitle(LoadString(text::kCleanTitle).trimmed());
  setModal(false);

  rows_ = new QStandardItemModel(0, 2, this);
  rows_->setHorizontalHeaderLabels({LoadString(text::kCleanContentColumn), LoadString(text::kCleanStatusColumn)});
  // Content and status, the content taking 80 % of the width; one row selected at a time.
  auto* list = new ResultListView(80, this);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setObjectName(QStringLiteral("CleanList"));
  list->setModel(rows_);
  list->setAccessibleName(windowTitle());
  list_ = list;

  start_ = new QPushButton(LoadString(text::kCleanStart), this);
  start_->setObjectName(QStringLiteral("CleanStartButton"));
  start_->setAccessibleName(start_->text());
  // Only a click starts a clean; Enter deletes nothing.
  start_->setAutoDefault(false);
  connect(start_, &QPushButton::clicked, this, &CToolsCleanDlg::StartClean);

  LayOutToolWindow(*this, list_, {start_});
  // Wide enough for a list of 600 pixels: the widths its columns have before it is shown.
  resize(look::DialogUnits(410, 230));
}

CToolsCleanDlg::~CToolsCleanDlg() {
  stopping_ = true;
  workers_.JoinAll();
}

void CToolsCleanDlg::StartClean() {
  if (cleaning_) return;
  cleaning_ = true;
  start_->setEnabled(false);
  rows_->removeRows(0, rows_->rowCount());
  workers_.Start([this, self = QPointer<CToolsCleanDlg>(this)] { RunClean(self); });
}

void CToolsCleanDlg::RunClean(QPointer<CToolsCleanDlg> self) {
  // The worker never waits on the window's thread, so a window going away only waits for the entry
  // at hand.
  HandOverBatches<QString> batches([this, self](std::vector<QString>&& names) {
    if (stopping_) return false;
    PostToUiThread([self, names = std::move(names)] {
      if (self) self->AppendRows(names, self->entryDeleted_);
    });
    return true;
  });
  // Addresses and paths read left to right inside the right-to-left list.
  DeleteBrowserCacheEntries([&](const QString& name) { return batches.Add(IsolateLtr(name)); });
  if (!batches.Flush() || stopping_) return;
  EmptyTrash();
  PostToUiThread([self] {
    if (self) self->FinishClean();
  });
}

void CToolsCleanDlg::AppendRows(const std::vector<QString>& contents, const QString& status) {
  for (const QString& content : contents) {
    // The whole text on hover, where the column is too narrow for it.
    auto* contentItem = new QStandardItem(content);
    contentItem->setToolTip(content);
    auto* statusItem = new QStandardItem(status);
    statusItem->setToolTip(status);
    rows_->appendRow({contentItem, statusItem});
  }
}

void CToolsCleanDlg::FinishClean() {
  AppendRows({emptyTrash_}, succeeded_);
  cleaning_ = false;
  start_->setEnabled(true);
  emit CleanFinished();
}

QString CToolsCleanDlg::Cell(int row, int column) const { return rows_->data(rows_->index(row, column)).toString(); }

int CToolsCleanDlg::RowCount() const { return rows_->rowCount(); }

}  // namespace pylondex
