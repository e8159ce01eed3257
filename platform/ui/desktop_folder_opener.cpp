/*
 * Opens a folder in the desktop's file manager through Qt's desktop services, directly on the
 * window's thread or, for workers, by running that call there.
 */
#include "platform/ui/desktop_folder_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/ui/ui_thread.h"

namespace pylondex::platform {

bool OpenFolderOnDesktop(const QString& folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

bool OpenFolderOnDesktopFromWorker(const QString& folder) {
  bool opened = false;
  RunOnUiThread([&] { opened = OpenFolderOnDesktop(folder); });
  return opened;
}

}  // namespace pylondex::platform
