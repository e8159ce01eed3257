#pragma once
// The scan page: the view of the USB service's scan. On request the service walks every folder of
// every USB drive; the page lists the files that the scan's file rule calls threats as they come,
// and has the service delete some or all of them through the quarantine. It also holds the button
// that opens the vaccination dialog.
#include <QColor>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>

#include "detect/signature_check.h"
#include "detect/threat_rows.h"
#include "platform/ui/child_page.h"
#include "usb/usb_service.h"

class QLabel;
class QPushButton;
class QTimer;

namespace pylondex {

class CMyButton;
class ThreatView;

class CScanChildDlg : public ChildPage {
  Q_OBJECT
 public:
  // After the walk the animation plays on this long before the result shows.
  static constexpr std::chrono::milliseconds kSettleTime{3000};
  static constexpr std::chrono::milliseconds kFrameInterval{200};

  CScanChildDlg(PageServices services, UsbService& usb, QWidget* parent);

  // The Scan button: nothing while a scan or a deletion of this page runs; a message when no USB
  // drive is attached; else the animation starts and the service's scan runs on its worker.
  void StartScan();
  // The Stop button: the walk ends at its next entry; the scan still settles as usual.
  void StopScan();
  // The Delete (selected rows) and Delete all buttons; each runs on the service's worker.
  void DeleteSelected();
  void DeleteAll();
  // The tray's scan command, once the main window is up on this page: as if Scan were clicked.
  void RunTrayCommand(int command) override;

  // Tests: a shorter wait after the walk, and a shorter bound on each wait for clamd.
  void SetSettleTime(std::chrono::milliseconds time) { options_.settleTime = time; }
  void SetSignatureTimeout(std::chrono::milliseconds time) { options_.signatureTimeout = time; }

  // What the page shows, for tests.
  bool IsScanning() const { return scanning_; }
  bool AnimationPlaying() const;
  int AnimationFrame() const { return frameImage_; }  // the image id on show
  QString StatusText() const;
  QColor StatusColour() const;
  ThreatRowModel& Rows() { return rows_; }
  ThreatView* View() const { return view_; }
  CMyButton* Header() const { return header_; }
  QLabel* Animation() const { return animation_; }
  QLabel* Status() const { return status_; }
  QLabel* SignatureNote() const { return signatureNote_; }
  QPushButton* ScanButton() const { return scan_; }
  QPushButton* StopButton() const { return stop_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* DeleteAllButton() const { return deleteAll_; }
  CMyButton* VaccinationButton() const { return vaccination_; }

 signals:
  // The vaccination button was clicked: the vaccination dialog is to open, modally.
  void VaccinationRequested();

 private:
  // The service's news, on the window's thread.
  void OnBusy(UsbFlow flow);
  void OnScanStarted();
  void OnFound(const QList<ScanFound>& found);
  void OnScanFinished(SignatureState signatures);
  void OnRowsDeleted(UsbFlow flow, const QList<RowOutcome>& outcomes);
  void OnDeletionFinished(UsbFlow flow, bool allDeleted);
  void StartDeletion(bool everyRow);
  void SetStatus(int textId, const QColor& colour);
  // The line under the status that says signature checks were off or stopped; hidden when they ran.
  void ShowSignatureNote(SignatureState state);
  void StartAnimation();
  void StopAnimation();
  void ShowFrame(int index);
  void UpdateButtons();

  PageServices services_;
  UsbService& usb_;
  ThreatRowModel rows_;
  const QString suspiciousLabel_;
  const QString riskyLabel_;
  const QString deletedLabel_;
  const QString failedLabel_;
  ScanOptions options_{kSettleTime, kSignatureTimeout};

  // Set while this page's walk may go on; Stop clears it.
  bool scanning_ = false;
  // A scan or a deletion of this page runs.
  bool busy_ = false;

  CMyButton* header_ = nullptr;
  QLabel* animation_ = nullptr;
  QTimer* frameTimer_ = nullptr;
  int frame_ = 0;
  int frameImage_ = 0;
  QLabel* status_ = nullptr;
  QLabel* signatureNote_ = nullptr;
  ThreatView* view_ = nullptr;
  QPushButton* scan_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* deleteAll_ = nullptr;
  CMyButton* vaccination_ = nullptr;
  QPointer<QDialog> vaccineDialog_;  // the vaccination dialog while it is open
};

}  // namespace pylondex
