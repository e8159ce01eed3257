#pragma once
// The quarantine page: every quarantine file with the path it came from, and three actions: refresh
// the list, restore the selected files (one notice per file), empty the quarantine. Listing,
// restoring and emptying run on the page's workers; rows reach the list in batches.
#include <QString>

#include <vector>

#include "platform/ui/child_page.h"
#include "quarantine/quarantine_list.h"
#include "quarantine/quarantine_rows.h"

class QPushButton;

namespace pylondex {

class CMyButton;
class QuarantineView;

class CQuarantineChildDlg : public ChildPage {
  Q_OBJECT
 public:
  CQuarantineChildDlg(PageServices services, QWidget* parent);

  // The three buttons. Each does nothing while an action of the page runs (its buttons are grey);
  // a refresh asked for meanwhile runs when that action ends.
  void RefreshQuarantineList();
  // Restores the selected rows in row order, each to its origin or else to the desktop, with a
  // notice for each. The list stays as it is. Nothing selected: nothing starts.
  void RestoreSelected();
  // Deletes every listed quarantine file without asking, then lists the folder again. No rows:
  // nothing starts.
  void EmptyQuarantine();

  // The list shows what the folder holds each time the page is shown.
  void OnShown() override;

  // No action of the page runs. On the window's thread.
  bool Idle() const { return !busy_; }

  QuarantineRowModel& Rows() { return rows_; }
  QuarantineView* View() const { return view_; }
  CMyButton* Header() const { return header_; }
  QPushButton* RefreshButton() const { return refresh_; }
  QPushButton* RestoreButton() const { return restore_; }
  QPushButton* EmptyButton() const { return empty_; }

 private:
  void StartAction(std::function<void()> work);
  void EndAction();
  // On a worker: replaces the rows with the folder's quarantine files. False once the windows are gone.
  bool ListRows();
  void RunRestore(const std::vector<QuarantineEntry>& chosen);
  void RunEmpty(const QStringList& paths);

  PageServices services_;
  QuarantineRowModel rows_;
  // On the window's thread: an action runs; a refresh waits for its end.
  bool busy_ = false;
  bool refreshWanted_ = false;

  CMyButton* header_ = nullptr;
  QuarantineView* view_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* restore_ = nullptr;
  QPushButton* empty_ = nullptr;
};

}  // namespace pylondex
