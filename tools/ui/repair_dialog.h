#pragma once
// The system-repair window: a start button and the list of the keys the last repair worked on. The
// user's steps run on a worker, the machine's are made by the privileged helper; the window stays
// usable meanwhile and hides itself when closed.
#include <QDialog>

#include "platform/processes/worker_threads.h"
#include "protect/protected_changes.h"

class QPushButton;

namespace pylondex {

class ResultList;

class CToolsRepairDlg : public QDialog {
  Q_OBJECT
 public:
  CToolsRepairDlg(WorkerThreads& workers, ProtectedChanges& changes, QWidget* parent);

  // The start button: the repair on a worker where the system needs it, else a message.
  void StartRepair();

  ResultList* List() const { return list_; }
  QPushButton* StartButton() const { return start_; }

 private:
  void RunRepairWorker();
  void RepairMachine();
  void RunRepairAfterMachine();
  void ShowWorkerMessage(int textId, bool plain);
  // Appends the rows that `steps` hands over, in batches, from the worker.
  void ListRows(const std::function<void(const std::function<void(const QString&)>&)>& steps);

  WorkerThreads& workers_;
  ProtectedChanges& changes_;
  const QString title_;
  const QString restoredLabel_;
  ResultList* list_ = nullptr;
  QPushButton* start_ = nullptr;
};

}  // namespace pylondex
