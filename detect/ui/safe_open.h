#pragma once
// Safe open: every attached USB drive's root folder opened in the desktop's file manager, which
// runs nothing from the drive, and only while the shield lists no threat still on a drive.
namespace pylondex {

class CShieldChildDlg;

// The body of the safe-open worker, started by the shield page's button and by the tray.
void SafeOpenDrives(CShieldChildDlg& shieldPage);

}  // namespace pylondex
