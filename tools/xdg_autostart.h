#pragma once
// The programs that the desktop starts at log-in: the desktop entries of the XDG autostart folders.
// A user's entry hides the system's entry of the same file name, and an entry with Hidden=true is
// not in effect.
#include <QString>
#include <QStringList>

#include <vector>

namespace pylondex {

struct AutostartEntry {
  QString fileName;  // "name.desktop", the entry's identity across the folders
  QString path;      // the file in effect
  QString name;      // its Name, in Arabic where it has one
  QString command;   // its Exec
};

// $XDG_CONFIG_HOME/autostart, then each $XDG_CONFIG_DIRS entry's autostart folder, most important first.
QStringList AutostartFolders();

// The entries in effect: folder by folder in that order, and by file name within a folder.
std::vector<AutostartEntry> AutostartEntriesInEffect();

// Stops `entry` from starting by giving the user an entry of the same file name with Hidden=true
// (the user's own file gets the key; a system file is never touched). False when it can't be written.
bool DisableAutostartEntry(const AutostartEntry& entry);

}  // namespace pylondex
