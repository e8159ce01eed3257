#pragma once
// Profile (INI) files: "[section]" headers and "key=value" lines. Sections and keys match without
// regard to case. Files may be UTF-16 with a byte-order mark, UTF-8, or single-byte text in the
// ANSI code page. Reading streams the file, so a huge or binary file costs bounded memory.
#include <QString>

namespace pylondex::platform {

// The value of `key` in the first section named `section`, or `defaultValue` when the file, the
// section or the key is missing. Surrounding blanks, and quotes around the whole value, are removed.
QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue);

// Longest line kept, in bytes; the rest of a longer line is dropped.
constexpr qsizetype kMaxProfileLine = 64 * 1024;

}  // namespace pylondex::platform
