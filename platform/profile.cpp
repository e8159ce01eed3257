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

// Hands each key and unquoted value of the first section named `section` to `take`, in file order,
// reading at most `maxBytes` bytes; stops where that section ends or when `take` answers false.
template <typename Take>
void ReadSection(const QString& path, const QString& section, qint64 maxBytes, Take take) {
  ProfileLines lines(path, maxBytes);
  if (!lines.IsOpen()) return;
  const QString wantedSection = section.trimmed();
  bool inSection = false;
  QString line;
  QString name;
  QString key;
  QString value;
  while (lines.Next(line)) {
    if (ParseSectionHeader(line, name)) {
      if (inSection) return;  // only the first section of the name counts
      inSection = name.compare(wantedSection, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (inSection && ParseKeyLine(line, key, value) && !take(key, Unquote(value))) return;
  }
}

}  // namespace

QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue) {
  const QString wantedKey = key.trimmed();
  QString found = defaultValue;
  ReadSection(path, section, kWholeProfile, [&](const QString& foundKey, const QString& value) {
    if (foundKey.compare(wantedKey, Qt::CaseInsensitive) != 0) return true;
    found = value;
    return false;
  });
  return found;
}

ProfileSection::ProfileSection(const QString& path, const QString& section, qint64 maxBytes) {
  ReadSection(path, section, maxBytes, [this](const QString& key, const QString& value) {
    const QString folded = key.toCaseFolded();
    if (!values_.contains(folded)) values_.insert(folded, value);  // the first value of a key counts
    return true;
  });
}

QString ProfileSection::Value(const QString& key, const QString& defaultValue) const {
  return values_.value(key.trimmed().toCaseFolded(), defaultValue);
}

}  // namespace pylondex::platform
