#pragma once
// The shield page: the threats of the last examination that found any, their deletion by hand or
// automatically, the automatic-deletion check box with its password guard, and safe open.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

#include "detect/threat_rows.h"
#include "detect/ui/row_updates.h"
#include "platform/ui/child_page.h"

class QCheckBox;
class QDialog;
class QPushButton;

namespace pylondex {

class CMyButton;
class ThreatView;

class CShieldChildDlg : public ChildPage {
  Q_OBJECT
 public:
  CShieldChildDlg(PageServices services, QWidget* parent);

  // On the examination thread, holding the examination lock: replaces the rows with `threats` and,
  // when automatic deletion is on, deletes them (only files below `driveRoots`). True when every
  // listed threat is gone; an empty list answers true and changes nothing. A threat that clamd
  // knows shows its signature from `signatures`.
  bool ShowExaminationResult(const QStringList& threats, const QStringList& driveRoots,
                             const QHash<QString, QString>& signatures = {});

  // The buttons: Delete (the selected rows), Delete all, and safe open; each runs on a worker.
  void DeleteSelected();
  void DeleteAll();
  void SafeOpen();
  // Safe open from the tray, without bringing the window up.
  void RunTrayCommand(int command) override;

  // Every row reads deleted (also when there are none). On the window's thread.
  bool AllRowsDeleted() const;
  // A message box for a worker of this page, over the main window while it is up.
  void ShowWorkerMessage(int textId);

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
  void StartDeletion(bool everyRow);
  void RunDeletion(bool everyRow);
  bool ListRows(const QStringList& threats, const QHash<QString, QString>& signatures);
  bool DeleteRowThreats(const RowsToDelete& rows, const QStringList& driveRoots, const QString& failedLabel);
  void OnAutoDeleteToggled(bool ticked);
  void SwitchAutoDeleteOff();
  void SetAutoDeleteBox(bool ticked);
  void UpdateButtons();

  PageServices services_;
  ThreatRowModel rows_;
  // Loaded once; read by the workers as well.
  const QString riskyLabel_;
  const QString deletedLabel_;
  const QString failedLabel_;
  const QString settingsFile_;
  // The check box as the workers see it.
  std::atomic<bool> autoDeleteOn_;
  // On the window's thread: rows are being listed, or a deletion of this page runs.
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
