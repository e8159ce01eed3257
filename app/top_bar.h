#pragma once
// The strip at the top of the main window: the product's name, the protection status, help and
// the password settings.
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

 signals:
  // The status button was clicked while threats remain.
  void ShieldPageRequested();
  void HelpRequested();
  void SettingsRequested();

 private:
  void OnStatusClicked();

  QToolButton* status_ = nullptr;
  QToolButton* help_ = nullptr;
  QToolButton* settings_ = nullptr;
  bool protected_ = true;
};

}  // namespace pylondex
