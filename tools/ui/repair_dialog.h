#pragma once
// The system-repair window: a start button and the list of the keys the last repair worked on. The
// repair runs on a worker; the window stays usable meanwhile and hides itself when closed.
#include <QDialog>

#include "platform/worker_threads.h"

class QPushButton;

namespace pylondex {

class ResultList;

class CToolsRepairDlg : public QDialog {
  Q_OBJECT
 public:
  CToolsRepairDlg(WorkerThreads& workers, QWidget* parent);

  // The start button: the repair on a worker where the system needs it, else a message.
  void StartRepair();

  ResultList* List() const { return list_; }
  QPushButton* StartButton() const { return start_; }

 private:
  void RunRepairWorker();
  void ShowWorkerMessage(int textId, bool plain);

  WorkerThreads& workers_;
  const QString title_;
  const QString restoredLabel_;
  ResultList* list_ = nullptr;
  QPushButton* start_ = nullptr;
};

}  // namespace pylondex
