/*
 * Safe open's worker body: it reads the shield page's rows on the window's thread, refuses while
 * any row is not deleted or while the examination lock is held elsewhere, and then opens each
 * drive root on the window's thread.
 */
#include "detect/ui/safe_open.h"

#include <QStringList>

#include <mutex>

#include "detect/threat_deletion.h"
#include "detect/ui/shield_page.h"
#include "platform/folder_opener.h"
#include "platform/program_locks.h"
#include "platform/ui/ui_thread.h"
#include "platform/usb_drives.h"
#include "res/text_ids.h"

namespace pylondex {

void SafeOpenDrives(CShieldChildDlg& shieldPage) {
  const QString letters = UsbDriveList::Shared().PrunedCopy();

  bool allDeleted = false;
  // When RunOnUiThread answers false, the run ends quietly.
  if (!RunOnUiThread([&] { allDeleted = shieldPage.AllRowsDeleted(); })) return;
  if (!allDeleted) {
    shieldPage.ShowWorkerMessage(text::kDeleteThreatsFirst);
    return;
  }

  // With try_to_lock, a busy lock turns into a message, not a wait.
  std::unique_lock examination(ExaminationLock(), std::try_to_lock);
  if (!examination.owns_lock()) {
    shieldPage.ShowWorkerMessage(text::kDrivesBusy);
    return;
  }
  const QStringList roots = DriveRoots(letters);
  // The desktop's opener belongs to the window's thread. A drive that can't be opened is passed over.
  RunOnUiThread([&] {
    for (const QString& root : roots) platform::OpenFolder(root);
  });
}

}  // namespace pylondex
