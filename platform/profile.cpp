#include "platform/profile.h"

#include "platform/profile_lines.h"

namespace pylondex::platform {

namespace {

QString Unquote(const QString& value) {
  if (value.size() >= 2) {
    const QChar first = value.front();
    if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
      return value.mid(1, value.size() - 2);
  }
  return value;
}

}  // namespace

QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue) {
  ProfileLines lines(path);
  if (!lines.IsOpen()) return defaultValue;
  const QString wantedSection = section.trimmed();
  const QString wantedKey = key.trimmed();
  bool inSection = false;
  bool sectionSeen = false;
  QString line;
  while (lines.Next(line)) {
    const QString text = line.trimmed();
    if (text.startsWith(QLatin1Char('['))) {
      if (sectionSeen && inSection) return defaultValue;  // only the first section of the name counts
      const qsizetype close = text.indexOf(QLatin1Char(']'));
      const QString name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
      inSection = name.compare(wantedSection, Qt::CaseInsensitive) == 0;
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection || text.isEmpty() || text.startsWith(QLatin1Char(';'))) continue;
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    if (text.left(equals).trimmed().compare(wantedKey, Qt::CaseInsensitive) != 0) continue;
    return Unquote(text.mid(equals + 1).trimmed());
  }
  return defaultValue;
}

}  // namespace pylondex::platform
