#pragma once
// The tools page: its heading and three buttons, each of which shows a tool window (disk clean,
// system repair, start-up programs). The windows are made once, hidden, and shown on demand; each
// keeps the results of its last run while hidden.
#include <QDialog>

#include <functional>

#include "platform/ui/child_page.h"

namespace pylondex {

class CMyButton;
class CToolsAutostartDlg;
class CToolsRepairDlg;

class CToolsChildDlg : public ChildPage {
  Q_OBJECT
 public:
  using MakeWindow = std::function<QDialog*(QWidget* parent)>;

  // `makeCleanWindow` makes the disk-clean window (as a child of the parent given), once.
  CToolsChildDlg(PageServices services, MakeWindow makeCleanWindow, QWidget* parent);

  void ShowCleanWindow();
  void ShowRepairWindow();
  // Shows the start-up programs window with its list current.
  void ShowAutostartWindow();

  CMyButton* Header() const { return header_; }
  CMyButton* CleanButton() const { return clean_; }
  CMyButton* RepairButton() const { return repair_; }
  CMyButton* AutostartButton() const { return autostart_; }
  QDialog* CleanWindow() const { return cleanWindow_; }
  CToolsRepairDlg* RepairWindow() const { return repairWindow_; }
  CToolsAutostartDlg* AutostartWindow() const { return autostartWindow_; }

 private:
  CMyButton* MakeToolButton(const char* name, int textId, int descriptionId, int imageId);

  PageServices services_;
  CMyButton* header_ = nullptr;
  CMyButton* clean_ = nullptr;
  CMyButton* repair_ = nullptr;
  CMyButton* autostart_ = nullptr;
  QDialog* cleanWindow_ = nullptr;
  CToolsRepairDlg* repairWindow_ = nullptr;
  CToolsAutostartDlg* autostartWindow_ = nullptr;
};

}  // namespace pylondex
