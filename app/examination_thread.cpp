#include "app/examination_thread.h"

#include <mutex>

#include "app/main_window.h"
#include "app/notify_scan.h"
#include "app/top_bar.h"
#include "detect/arrival_signatures.h"
#include "detect/examination.h"
#include "detect/threat_deletion.h"
#include "detect/ui/shield_page.h"
#include "platform/program_locks.h"
#include "platform/ui/ui_thread.h"
#include "platform/usb_drives.h"
#include "res/page_ids.h"

namespace pylondex {

void RunExamination(CPylondexDlg& window) {
  // The list was merged just before this thread started; earlier drives still attached are
  // examined again with the new one. The drive-list lock is let go before the examination lock.
  const QString letters = UsbDriveList::Shared().Copy();
  std::lock_guard examination(ExaminationLock());

  RunOnUiThread([&window] {
    CNotifyScan& popup = window.Popup();
    if (!popup.ShowScanning()) {
      popup.PlaceAboveTaskbar();
      popup.ShowScanning();
    }
  });

  // A list left from an earlier examination must never be shown, or deleted, again.
  QStringList& threats = window.Threats();
  threats.clear();
  ExamineDrives(threats, window.RenameSuffix(), letters);
  // Known malware comes after the rules and after the pop-up: a slow clamd only delays the result.
  SignatureNames signatures;
  CheckArrivalSignatures(letters, threats, signatures);

  if (threats.isEmpty()) {
    RunOnUiThread([&window] {
      window.Popup().ShowNoThreats();
      window.SetProtectionState(true);
    });
    return;
  }

  if (!RunOnUiThread([&window] {
        window.ShowMainWindow();
        window.ShowPage(page::kShield);
      })) {
    return;  // the windows are closing
  }
  bool safe = false;
  if (auto* shield = qobject_cast<CShieldChildDlg*>(window.Page(page::kShield))) {
    safe = shield->ShowExaminationResult(threats, DriveRoots(letters), signatures);
  }
  RunOnUiThread([&window, safe] {
    window.SetProtectionState(safe);
    window.Popup().HidePopup();
  });
}

}  // namespace pylondex
