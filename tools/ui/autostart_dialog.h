#pragma once
// The start-up programs window: the programs that start at log-in, refreshed on demand, and the
// means to disable the selected ones. Everything runs on the window's thread; the machine's values
// are deleted by the privileged helper.
#include <QDialog>

#include <vector>

#include "protect/protected_changes.h"
#include "tools/autostart.h"

class QPushButton;

namespace pylondex {

class ResultList;

class CToolsAutostartDlg : public QDialog {
  Q_OBJECT
 public:
  CToolsAutostartDlg(ProtectedChanges& changes, QWidget* parent);

  // Lists the start-up entries anew.
  void RefreshStartupList();
  // Disables the selected entries after asking; with none selected, only refreshes.
  void DisableSelected();

  ResultList* List() const { return list_; }
  QPushButton* RefreshButton() const { return refresh_; }
  QPushButton* DisableButton() const { return disable_; }

 private:
  void DisableRows(const std::vector<int>& rows);
  // Disables chosen[next] and those after it, one after another; a machine value waits for the
  // helper's answer. Ends with the list shown anew, or at the first entry that can't be disabled.
  void DisableFrom(std::vector<StartupEntry> chosen, size_t next);
  void TellNotDisabled(int textId);

  ProtectedChanges& changes_;
  const QString title_;
  std::vector<StartupEntry> entries_;  // one per row
  ResultList* list_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* disable_ = nullptr;
};

}  // namespace pylondex
