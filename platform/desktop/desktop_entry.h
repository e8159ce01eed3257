#pragma once
// Desktop entry files (".desktop") read as GLib's key files read them, which is how the desktop's
// session reads its autostart entries: UTF-8 lines ending in a line feed; "#" comments; group names
// and keys that match with their letter case ("[desktop entry]" is another group, "exec" another
// key); a group that appears again goes on the same group, and a key that appears again takes its
// last value. The format's escapes, lists and localised keys ("Name[ar]") are read as GLib does.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace pylondex::platform {

class DesktopEntry {
 public:
  // Reads the "[Desktop Entry]" group of `path`, at most its first `maxBytes` bytes. False when
  // the file can't be read as a regular file or has no such group.
  bool Read(const QString& path, qint64 maxBytes = kMaxDesktopEntryBytes);
  // The same for a file's bytes.
  bool Parse(const QByteArray& bytes);

  bool Has(const QString& key) const { return values_.contains(key); }
  // The value of `key` with its escapes undone; empty when missing. Bytes that aren't UTF-8 show as
  // replacement characters.
  QString Value(const QString& key) const;
  // The same, but nothing when the key is missing or its value isn't valid UTF-8: GLib reads no
  // string from such a value.
  std::optional<QString> Text(const QString& key) const;
  // The value of `key` for `locale` ("lang_COUNTRY.ENCODING@MODIFIER", parts optional), found as
  // key[lang_COUNTRY@MODIFIER], key[lang_COUNTRY], key[lang@MODIFIER], key[lang], then key.
  QString LocaleValue(const QString& key, const QString& locale) const;
  // A boolean as GLib reads one: "true" or "1" is true, "false" or "0" false, blanks after the word
  // allowed; nothing for a missing key or any other value.
  std::optional<bool> Boolean(const QString& key) const;
  // The list of strings that `key` holds (see UnescapeDesktopList); nothing for a missing key or a
  // value that isn't valid UTF-8. An empty value is an empty list.
  std::optional<QStringList> List(const QString& key) const;
  // The values of `key` and of each of its localised keys ("Name", "Name[ar]", ...), unescaped.
  QStringList AllLocaleValues(const QString& key) const;

  static constexpr qint64 kMaxDesktopEntryBytes = 256 * 1024;

 private:
  QHash<QString, QString> values_;  // raw values by the exact key
  QSet<QString> notText_;           // keys whose value isn't valid UTF-8
};

// "\s", "\n", "\t", "\r" and "\\" turned into the characters they stand for; any other backslash
// stays as it is.
QString UnescapeDesktopValue(const QString& value);
// A list value: strings separated by ";", each with its escapes undone ("\;" is a ";" in a string).
QStringList UnescapeDesktopList(const QString& value);
// The reverse of UnescapeDesktopValue, for writing a value on one line.
QString EscapeDesktopValue(const QString& value);

// The group every desktop entry keeps its keys in.
inline constexpr char kDesktopEntryGroup[] = "Desktop Entry";

// The lines of a key file: each ends at a line feed (a carriage return before it stays in the line);
// the bytes after the last line feed are a last line.
QList<QByteArray> KeyFileLines(const QByteArray& bytes);

// The parts of one line of a key file (without its line feed; a final carriage return is ignored). A group line is "[" name "]" with only spaces or tabs after
// it; a key line holds "=" after a key that isn't empty.
enum class KeyFileLine { Blank, Group, Key, Other };
KeyFileLine ParseKeyFileLine(const QByteArray& line, QByteArray& name, QByteArray& value);

}  // namespace pylondex::platform
