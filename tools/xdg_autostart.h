#pragma once
// The programs that the desktop starts at log-in: the desktop entries of the XDG autostart folders.
// A user's entry hides the system's entry of the same file name; an entry is in effect only as the
// autostart rules and the session say (Hidden, X-GNOME-Autostart-enabled, OnlyShowIn/NotShowIn,
// TryExec).
#include <QString>
#include <QStringList>

#include <vector>

namespace pylondex {

namespace platform {
class DesktopEntry;
}

struct AutostartEntry {
  QString fileName;  // "name.desktop", the entry's identity across the folders
  QString path;      // the file in effect
  QString name;      // its Name, in Arabic where it has one
  QString command;   // its Exec
};

// What decides, beside the entry itself, whether the session starts it.
struct AutostartSession {
  QStringList desktops;   // $XDG_CURRENT_DESKTOP split at ":", most important first
  QString searchPath;     // $PATH, where a TryExec name is looked for
  QString workingFolder;  // the folder a session starts in (the home folder), for relative names
};
// The session this program runs in.
AutostartSession CurrentAutostartSession();

// Whether the session starts `entry`: not when Hidden is true, nor when X-GNOME-Autostart-enabled
// is false; OnlyShowIn and NotShowIn against the session's desktops, the first desktop named by
// either list deciding (with none named, an OnlyShowIn list keeps the entry out); and a TryExec
// program must be found and executable.
bool IsInEffect(const platform::DesktopEntry& entry, const AutostartSession& session);

// $XDG_CONFIG_HOME/autostart, then each $XDG_CONFIG_DIRS entry's autostart folder, most important first.
QStringList AutostartFolders();

// The entries in effect: folder by folder in that order, and by file name within a folder.
std::vector<AutostartEntry> AutostartEntriesInEffect(const AutostartSession& session = CurrentAutostartSession());

// Stops `entry` from starting by giving the user an entry of the same file name with Hidden=true
// (the user's own file gets the key; a system file is never touched). False when it can't be written.
bool DisableAutostartEntry(const AutostartEntry& entry);

}  // namespace pylondex
