#pragma once
// Opening a folder in the desktop's file manager. The opener itself is installed by the program
// (the windows install the desktop's own; tests a recorder), so this layer stays free of windows.
#include <QString>

#include <functional>

namespace pylondex::platform {

// Shows a folder in a file manager; answers whether it could be handed over.
using FolderOpener = std::function<bool(const QString& folder)>;

// Installs `opener` for the whole process (an empty one removes it); answers the one it replaces.
FolderOpener SetFolderOpener(FolderOpener opener);

// Hands `folder` to the installed opener. Only a real folder (not a file, not a symbolic link) is
// handed on, so nothing is ever run or opened by its type. False when it is no folder, no opener
// is installed, or the opener fails. Called where the installed opener may run: the desktop's
// needs the window's thread.
bool OpenFolder(const QString& folder);

}  // namespace pylondex::platform
