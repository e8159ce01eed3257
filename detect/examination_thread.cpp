#include "detect/examination_thread.h"

#include <mutex>

#include "app/main_window.h"
#include "app/notify_scan.h"
#include "app/program_locks.h"
#include "app/top_bar.h"
#include "app/ui_thread.h"
#include "app/usb_drives.h"
#include "detect/examination.h"

namespace pylondex {

void RunExamination(CPylondexDlg& window) {
  // The list was merged just before this thread started; earlier drives still attached are
  // examined again with the new one.
  const QString letters = UsbDriveList::Shared().Copy();
  std::lock_guard examination(ExaminationLock());

  RunOnUiThread([&window] {
    CNotifyScan& popup = window.Popup();
    if (!popup.ShowScanning()) {
      popup.PlaceAboveTaskbar();
      popup.ShowScanning();
    }
  });

  QStringList& threats = window.Threats();
  ExamineDrives(threats, window.RenameSuffix(), letters);

  if (!threats.isEmpty()) {
    RunOnUiThread([&window] {
      window.ShowMainWindow();
      window.ShowPage(CPylondexDlg::kShieldPage);
      window.TopBar().SetProtectionState(false);
      window.Popup().HidePopup();
    });
  } else {
    RunOnUiThread([&window] {
      window.Popup().ShowNoThreats();
      window.TopBar().SetProtectionState(true);
    });
  }
}

}  // namespace pylondex
