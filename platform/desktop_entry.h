#pragma once
// Desktop entry files (".desktop"): the "[Desktop Entry]" group read by the profile rules for groups
// and keys (the first group of the name counts, and the first value of a key in it; names match
// without regard to case), with the format's own escapes and localised keys ("Name[ar]").
#include <QHash>
#include <QString>
#include <QStringList>

namespace pylondex::platform {

class DesktopEntry {
 public:
  // Reads the "[Desktop Entry]" group of `path`, at most its first `maxBytes` bytes. False when
  // the file can't be read as a regular file or has no such group.
  bool Read(const QString& path, qint64 maxBytes = kMaxDesktopEntryBytes);

  // The value of `key` with its escapes undone; empty when missing.
  QString Value(const QString& key) const;
  // The value of `key` for `locale` ("lang_COUNTRY.ENCODING@MODIFIER", parts optional), found as
  // key[lang_COUNTRY@MODIFIER], key[lang_COUNTRY], key[lang@MODIFIER], key[lang], then key.
  QString LocaleValue(const QString& key, const QString& locale) const;
  // The values of `key` and of each of its localised keys ("Name", "Name[ar]", ...), unescaped.
  QStringList AllLocaleValues(const QString& key) const;
  // True only for the value "true".
  bool IsTrue(const QString& key) const;

  static constexpr qint64 kMaxDesktopEntryBytes = 256 * 1024;

 private:
  QHash<QString, QString> values_;  // raw values by the case-folded key
};

// "\s", "\n", "\t", "\r" and "\\" turned into the characters they stand for; any other backslash
// stays as it is.
QString UnescapeDesktopValue(const QString& value);
// The reverse, for writing a value on one line.
QString EscapeDesktopValue(const QString& value);

}  // namespace pylondex::platform
