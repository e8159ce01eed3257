#pragma once
// Writes one key of a profile (INI) file, as ReadProfileString reads it back.
#include <QString>

namespace pylondex::platform {

// Sets `key` in the first section named `section` (both matched without regard to case) to
// `value`, adding the key at the end of the section, or the section at the end of the file, when
// missing. Every other line keeps its bytes, and the file keeps its encoding and line ends; a new
// file is UTF-8. The file is replaced at once (a temporary file beside it is written, synced and
// renamed over it), so a failure or a crash leaves the old file or the new one, never a mix; a
// symbolic link is followed to the file it names. Writers of the same folder wait for each other.
// False, with the file unchanged, when it can't be written, or when a name or the value holds a
// line end or a NUL (or the section a "]", the key a "=").
bool WriteProfileString(const QString& path, const QString& section, const QString& key, const QString& value);

// Largest file rewritten, in bytes.
constexpr qsizetype kMaxWrittenProfile = 16 * 1024 * 1024;

}  // namespace pylondex::platform
