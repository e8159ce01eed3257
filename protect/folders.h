#pragma once
// The program's folders. Folder paths end with "/".
#include <QString>

namespace pylondex {

// The folder of the running executable.
QString GetProgramFolder();

// True when `name` exists inside `parent` (names matched without regard to case) or can be made
// there. `parent` ends with "/".
bool EnsureSubfolder(const QString& name, const QString& parent);

// $XDG_DATA_HOME (or ~/.local/share) + "Morvelhaven Lab/Pylondex/", each level made when missing.
// False, with `folder` empty, when a level can't be made.
bool GetUserDataFolder(QString& folder);

// The user's desktop folder (xdg-user-dir DESKTOP: $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop),
// not created. Ends without "/".
QString GetDesktopFolder();

}  // namespace pylondex
