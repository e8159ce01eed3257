/*
 * Reads the first "[Desktop Entry]" group through ProfileLines, keeping each key's first raw value
 * under its case-folded form. The accessors fold the asked key the same way and undo escapes only
 * when a value is read. LocaleValue and AllLocaleValues find localised keys as "key[...]" names in
 * that map.
 */
#include "platform/desktop_entry.h"

#include <QStringList>

#include "platform/profile_lines.h"

namespace pylondex::platform {

bool DesktopEntry::Read(const QString& path, qint64 maxBytes) {
  values_.clear();
  ProfileLines lines(path, maxBytes);
  if (!lines.IsOpen()) return false;
  bool found = false;
  bool inGroup = false;
  QString line;
  QString name;
  QString key;
  QString value;
  while (lines.Next(line)) {
    // Comments are dropped before header parsing, so "#[Other]" can't end the group.
    if (line.trimmed().startsWith(QLatin1Char('#'))) continue;
    if (ParseSectionHeader(line, name)) {
      // Any header after the group was entered ends reading, so a repeated "[Desktop Entry]" and
      // every later group are ignored.
      if (inGroup) break;  // only the first group of the name counts
      inGroup = name.compare(QLatin1String("Desktop Entry"), Qt::CaseInsensitive) == 0;
      found = found || inGroup;
      continue;
    }
    if (inGroup && ParseKeyLine(line, key, value)) {
      const QString folded = key.toCaseFolded();
      // The first value of a repeated key is kept; later lines of it are ignored.
      if (!values_.contains(folded)) values_.insert(folded, value);
    }
  }
  return found;
}

QString DesktopEntry::Value(const QString& key) const {
  return UnescapeDesktopValue(values_.value(key.toCaseFolded()));
}

QStringList DesktopEntry::AllLocaleValues(const QString& key) const {
  const QString folded = key.toCaseFolded();
  QStringList values;
  for (auto it = values_.constBegin(); it != values_.constEnd(); ++it) {
    const QString& name = it.key();
    // For "name", both "name" and "name[ar]" match, while "names" does not.
    if (name == folded || (name.startsWith(folded) && name.size() > folded.size() + 1 &&
                           name[folded.size()] == QLatin1Char('[') && name.endsWith(QLatin1Char(']')))) {
      values.append(UnescapeDesktopValue(it.value()));
    }
  }
  return values;
}

QString DesktopEntry::LocaleValue(const QString& key, const QString& locale) const {
  QString rest = locale;
  QString modifier;
  // Example: "sr_RS.UTF-8@latin" gives modifier "@latin", rest "sr_RS" and language "sr", so the
  // candidates are sr_RS@latin, sr_RS, sr@latin and sr.
  const qsizetype at = rest.indexOf(QLatin1Char('@'));
  if (at >= 0) {
    modifier = rest.mid(at);
    rest.truncate(at);
  }
  const qsizetype dot = rest.indexOf(QLatin1Char('.'));
  if (dot >= 0) rest.truncate(dot);
  const qsizetype underscore = rest.indexOf(QLatin1Char('_'));
  const QString language = underscore >= 0 ? rest.left(underscore) : rest;
  QStringList candidates;
  // An empty language, as for an empty locale or "_RS", leaves only the plain key.
  if (!language.isEmpty()) {
    if (underscore >= 0 && !modifier.isEmpty()) candidates << rest + modifier;
    if (underscore >= 0) candidates << rest;
    if (!modifier.isEmpty()) candidates << language + modifier;
    candidates << language;
  }
  for (const QString& candidate : candidates) {
    const auto found = values_.constFind((key + QLatin1Char('[') + candidate + QLatin1Char(']')).toCaseFolded());
    if (found != values_.constEnd()) return UnescapeDesktopValue(*found);
  }
  return Value(key);
}

bool DesktopEntry::IsTrue(const QString& key) const { return Value(key) == QLatin1String("true"); }

QString UnescapeDesktopValue(const QString& value) {
  QString text;
  text.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c != QLatin1Char('\\') || i + 1 == value.size()) {
      text.append(c);
      continue;
    }
    switch (value[i + 1].unicode()) {
      case u's': text.append(QLatin1Char(' ')); break;
      case u'n': text.append(QLatin1Char('\n')); break;
      case u't': text.append(QLatin1Char('\t')); break;
      case u'r': text.append(QLatin1Char('\r')); break;
      case u'\\': text.append(QLatin1Char('\\')); break;
      // An unknown escape keeps both characters, so "\x" stays "\x".
      default: text.append(c).append(value[i + 1]); break;
    }
    ++i;
  }
  return text;
}

QString EscapeDesktopValue(const QString& value) {
  QString text;
  text.reserve(value.size());
  for (const QChar c : value) {
    switch (c.unicode()) {
      case u'\\': text.append(QLatin1String("\\\\")); break;
      case u'\n': text.append(QLatin1String("\\n")); break;
      case u'\t': text.append(QLatin1String("\\t")); break;
      case u'\r': text.append(QLatin1String("\\r")); break;
      default: text.append(c); break;
    }
  }
  // Blanks at the ends would be trimmed away when the line is read back.
  if (text.startsWith(QLatin1Char(' '))) text.replace(0, 1, QLatin1String("\\s"));
  // A value of one space becomes "\s" at the start and is not touched again, since it then ends in
  // "s".
  if (text.endsWith(QLatin1Char(' '))) text.replace(text.size() - 1, 1, QLatin1String("\\s"));
  return text;
}

}  // namespace pylondex::platform
