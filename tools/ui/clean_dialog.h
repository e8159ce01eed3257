#pragma once
// The disk-clean window: deletes every entry of the user's browser caches and empties the trash,
// listing each entry it deleted and, last, the trash. Made once, hidden, and shown on demand; it
// hides itself on Esc and on its close box, and keeps the rows of its last run.
#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <vector>

#include "platform/processes/worker_threads.h"

class QPushButton;
class QStandardItemModel;
class QTableView;

namespace pylondex {

class CToolsCleanDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CToolsCleanDlg(QWidget* parent);
  // Waits for a running clean, which stops at its next entry.
  ~CToolsCleanDlg() override;

  // The start button: a clean on a worker, at once, without asking. Nothing while one runs.
  void StartClean();
  bool IsCleaning() const { return cleaning_; }

  QTableView* List() const { return list_; }
  QPushButton* StartButton() const { return start_; }
  // The text of a cell as the list shows it.
  QString Cell(int row, int column) const;
  int RowCount() const;

 signals:
  // A clean has listed its last row.
  void CleanFinished();

 private:
  void RunClean(QPointer<CToolsCleanDlg> self);
  void AppendRows(const std::vector<QString>& contents, const QString& status);
  void FinishClean();

  const QString entryDeleted_;
  const QString emptyTrash_;
  const QString succeeded_;
  QStandardItemModel* rows_ = nullptr;
  QTableView* list_ = nullptr;
  QPushButton* start_ = nullptr;
  bool cleaning_ = false;
  std::atomic<bool> stopping_{false};
  WorkerThreads workers_;  // last: joined before the members the worker uses go away
};

}  // namespace pylondex
