#pragma once
// The program's folders. Folder paths end with "/".
#include <QString>

namespace pylondex {

// The folder of the running executable.
QString GetProgramFolder();

// The path of `name` inside `parent` as it exists (names matched without regard to case, so in its
// real letter case), or as made there when missing; ends with "/". Empty when it is neither there nor
// can be made. `parent` ends with "/".
QString EnsureSubfolder(const QString& name, const QString& parent);

// $XDG_DATA_HOME (or ~/.local/share) + "Morvelhaven Lab/Pylondex/", each level made when missing and
// taken in the letter case it is found in. False, with `folder` empty, when a level can't be made.
bool GetUserDataFolder(QString& folder);

// The user's desktop folder (xdg-user-dir DESKTOP: $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop),
// not created. Ends without "/".
QString GetDesktopFolder();

}  // namespace pylondex
