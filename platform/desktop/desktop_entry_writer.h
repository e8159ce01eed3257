#pragma once
// Writes one key of a desktop entry file, as DesktopEntry (and GLib) read it back.
#include <QString>

namespace pylondex::platform {

// Sets `key` of the "[Desktop Entry]" group of `path` to `value` (escaped as the format wants): the
// key's last line in that group takes the new value, since that is the one read; else a line is
// added after the group's last line, or the group is added at the end of the file. Every other line
// keeps its bytes. The file is replaced at once, a symbolic link followed to the file it names, and
// writers of the same folder wait for each other. False, with the file unchanged, when it can't be
// read or written, is larger than DesktopEntry::kMaxDesktopEntryBytes, or when `key` is no plain
// key (empty, blanks at its ends, or holding "=", "[", "]", a line end or a NUL).
bool WriteDesktopEntryKey(const QString& path, const QString& key, const QString& value);

}  // namespace pylondex::platform
