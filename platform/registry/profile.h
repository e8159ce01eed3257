#pragma once
// Profile (INI) files read as Windows reads them: "[section]" headers and "key=value" lines, sections
// and keys matched without regard to case; only the first section of a name counts, and the first
// line of a key in it. Files may be UTF-16 or UTF-8 with a byte-order mark; without one they are
// text in the ANSI code page.
#include <QHash>
#include <QString>

#include <optional>

namespace pylondex::platform {

// The most bytes of a profile file that are read, or rewritten.
constexpr qint64 kMaxProfileBytes = 16 * 1024 * 1024;

// The value of `key` in the first section named `section`, or `defaultValue` when the file, the
// section or the key is missing, or when the key's first line has no "=". Surrounding blanks, and
// quotes around the whole value, are removed. Reading streams the file and stops at the key.
QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue);

// The first section named `section` of a profile file, read once for many lookups. Only the first
// `maxBytes` bytes of the file are read, and reading stops where the section ends, so memory and
// time stay bounded however large the file is.
class ProfileSection {
 public:
  ProfileSection(const QString& path, const QString& section, qint64 maxBytes);

  // As ReadProfileString answers for this section.
  QString Value(const QString& key, const QString& defaultValue) const;

 private:
  QHash<QString, std::optional<QString>> values_;  // by the case-folded key; empty for a key without "="
};

}  // namespace pylondex::platform
