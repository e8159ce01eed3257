#pragma once
// Writes one key of a profile (INI) file, as ReadProfileString reads it back.
#include <QString>

namespace pylondex::platform {

// Sets `key` in the first section named `section` (both matched without regard to case) to
// `value`, adding the key at the end of the section, or the section at the end of the file, when
// missing. Every other line keeps its bytes, and the file keeps its encoding and line ends; a new
// file is in the ANSI code page, as Windows makes it. Text that the ANSI code page can't hold turns
// such a file into UTF-8 with a byte-order mark (every line's text kept) instead of being lost. The
// file is replaced at once (a temporary file beside it is written, synced and renamed over it), so a
// failure or a crash leaves the old file or the new one, never a mix; a symbolic link is followed to
// the file it names. Writers of the same folder wait for each other.
// False, with the file unchanged, when it can't be written, or when a name or the value holds a
// line end or a NUL (or the section a "]", the key a "="), or when the file is larger than
// kMaxProfileBytes.
bool WriteProfileString(const QString& path, const QString& section, const QString& key, const QString& value);

}  // namespace pylondex::platform
