#include "platform/ui/desktop_folder_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/folder_opener.h"

namespace pylondex::platform {

bool OpenFolderOnDesktop(const QString& folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

void UseDesktopFolderOpener() { SetFolderOpener(&OpenFolderOnDesktop); }

}  // namespace pylondex::platform
