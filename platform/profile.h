#pragma once
// Profile (INI) files: "[section]" headers and "key=value" lines. Sections and keys match without
// regard to case; only the first section of a name counts, and the first value of a key in it.
// Files may be UTF-16 with a byte-order mark, UTF-8, or single-byte text in the ANSI code page.
#include <QHash>
#include <QString>

#include <limits>

namespace pylondex::platform {

// The value of `key` in the first section named `section`, or `defaultValue` when the file, the
// section or the key is missing. Surrounding blanks, and quotes around the whole value, are removed.
// Reading streams the file and stops at the key, so a huge or binary file costs bounded memory.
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
  QHash<QString, QString> values_;  // by the case-folded key
};

// Longest line kept, in bytes; the rest of a longer line is dropped.
constexpr qsizetype kMaxProfileLine = 64 * 1024;

// A byte count that reaches past the end of any file.
constexpr qint64 kWholeProfile = std::numeric_limits<qint64>::max();

}  // namespace pylondex::platform
