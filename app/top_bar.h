#pragma once
// The strip at the top of the main window: the product's name, the protection status, help, the
// password settings and, while the desktop shows no tray, the tray menu's commands.
#include <QWidget>

class QToolButton;

namespace pylondex {

class CTopChildDlg : public QWidget {
  Q_OBJECT
 public:
  explicit CTopChildDlg(QWidget* parent = nullptr);

  // Safe: "protect your computer" with its images; not safe: "please delete the threats".
  void SetProtectionState(bool safe);
  bool IsProtected() const { return protected_; }

  QToolButton* StatusButton() const { return status_; }
  QToolButton* HelpButton() const { return help_; }
  QToolButton* SettingsButton() const { return settings_; }
  // Hidden while the tray icon is there to offer the same commands.
  QToolButton* CommandsButton() const { return commands_; }
  void ShowCommands(bool shown);

 signals:
  // The status button was clicked while threats remain.
  void ShieldPageRequested();
  void HelpRequested();
  void SettingsRequested();
  // The commands button was pressed: the tray menu's commands are to open, or close again.
  void CommandsRequested();

 private:
  void OnStatusClicked();

  QToolButton* status_ = nullptr;
  QToolButton* help_ = nullptr;
  QToolButton* settings_ = nullptr;
  QToolButton* commands_ = nullptr;
  bool protected_ = true;
};

}  // namespace pylondex
