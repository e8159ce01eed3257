#pragma once
// The user's trash as freedesktop.org desktops keep it: the home trash and the trash folders of the
// mounted volumes.
#include <QStringList>

namespace pylondex {

// Empties, without asking, the `files` and `info` folders of each trash folder of the user: the
// home trash ($XDG_DATA_HOME/Trash), and on each mounted volume "<mount>/.Trash/<uid>" (only
// where ".Trash" is a real folder with the sticky bit) and "<mount>/.Trash-<uid>". A trash folder
// counts only when it is a real folder owned by the user; nothing in it is followed through a link
// or off its file system. Answers the trash folders it emptied completely.
QStringList EmptyTrash();

}  // namespace pylondex
