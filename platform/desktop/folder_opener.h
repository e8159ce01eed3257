#pragma once
// Opening a folder in the desktop's file manager. The opener itself is given by the program (the
// windows give the desktop's own; tests a recorder), so this layer stays free of windows.
#include <QString>

#include <functional>

namespace pylondex::platform {

// Shows a folder in a file manager; answers whether it could be handed over.
using FolderOpener = std::function<bool(const QString& folder)>;

// Hands `folder` to `opener`. Only a real folder (not a file, not a symbolic link) is handed on, so
// nothing is ever run or opened by its type. False when it is no folder, there is no opener, or
// the opener fails.
bool OpenFolder(const QString& folder, const FolderOpener& opener);

}  // namespace pylondex::platform
