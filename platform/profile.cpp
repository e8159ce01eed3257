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
  QString line;
  QString name;
  QString foundKey;
  QString value;
  while (lines.Next(line)) {
    if (ParseSectionHeader(line, name)) {
      if (inSection) return defaultValue;  // only the first section of the name counts
      inSection = name.compare(wantedSection, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (inSection && ParseKeyLine(line, foundKey, value) && foundKey.compare(wantedKey, Qt::CaseInsensitive) == 0)
      return Unquote(value);
  }
  return defaultValue;
}

}  // namespace pylondex::platform
