#pragma once
// The desktop's own folder opener: the file manager the user has chosen, reached through
// xdg-open (xdg-utils).
#include <QString>

namespace pylondex::platform {

// Opens the folder in the desktop's file manager; on the window's thread only.
bool OpenFolderOnDesktop(const QString& folder);

// The opener for workers: OpenFolderOnDesktop, handed to the window's thread and waited for.
bool OpenFolderOnDesktopFromWorker(const QString& folder);

}  // namespace pylondex::platform
