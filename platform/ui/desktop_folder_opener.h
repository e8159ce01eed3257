#pragma once
// The desktop's own folder opener: the file manager the user has chosen, reached through
// xdg-open (xdg-utils).
#include <QString>

namespace pylondex::platform {

// Opens the folder in the desktop's file manager; on the window's thread only.
bool OpenFolderOnDesktop(const QString& folder);

// Installs OpenFolderOnDesktop as the process's folder opener.
void UseDesktopFolderOpener();

}  // namespace pylondex::platform
