#pragma once
// The shield page, a view of the USB service: the threats of the last examination that found any,
// their deletion by hand or automatically, the automatic-deletion check box with its password
// guard, and safe open.
#include <QList>
#include <QPointer>
#include <QString>

#include "detect/threat_rows.h"
#include "platform/ui/child_page.h"
#include "usb/usb_service.h"

class QCheckBox;
class QDialog;
class QPushButton;

namespace pylondex {

class CMyButton;
class ThreatView;

class CShieldChildDlg : public ChildPage {
  Q_OBJECT
 public:
  // Sets the service's automatic deletion as the settings say.
  CShieldChildDlg(PageServices services, UsbService& usb, QWidget* parent);

  // The buttons: Delete (the selected rows), Delete all, and safe open; each runs on the service's
  // worker.
  void DeleteSelected();
  void DeleteAll();
  void SafeOpen();
  // Safe open from the tray, without bringing the window up.
  void RunTrayCommand(int command) override;

  // Every row reads deleted (also when there are none).
  bool AllRowsDeleted() const;

  ThreatRowModel& Rows() { return rows_; }
  ThreatView* View() const { return view_; }
  CMyButton* Header() const { return header_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* DeleteAllButton() const { return deleteAll_; }
  CMyButton* SafeOpenButton() const { return safeOpen_; }
  QCheckBox* AutoDeleteBox() const { return autoDelete_; }
  // The password dialog while switching automatic deletion off asks for it, or null.
  QDialog* PasswordDialog() const { return passwordDialog_; }

 private:
  // The service's news, on the window's thread.
  void OnBusy(UsbFlow flow);
  void OnExaminationFound(const ExaminationResult& result);
  void OnExaminationFinished(bool threatsFound);
  void OnRowsDeleted(UsbFlow flow, const QList<RowOutcome>& outcomes);
  void OnDeletionFinished(UsbFlow flow, bool allDeleted);
  void StartDeletion(bool everyRow);
  void OnAutoDeleteToggled(bool ticked);
  void SwitchAutoDeleteOff();
  void SetAutoDeleteBox(bool ticked);
  void UpdateButtons();

  PageServices services_;
  UsbService& usb_;
  ThreatRowModel rows_;
  const QString riskyLabel_;
  const QString deletedLabel_;
  const QString failedLabel_;
  const QString settingsFile_;
  // An examination's rows are being listed and deleted, or a deletion of this page runs.
  bool listing_ = false;
  bool deleting_ = false;

  CMyButton* header_ = nullptr;
  ThreatView* view_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* deleteAll_ = nullptr;
  QCheckBox* autoDelete_ = nullptr;
  CMyButton* safeOpen_ = nullptr;
  QPointer<QDialog> passwordDialog_;
};

}  // namespace pylondex
