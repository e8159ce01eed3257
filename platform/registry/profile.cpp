#include "platform/registry/profile.h"

#include "platform/registry/profile_lines.h"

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

// Hands each key line of the first section named `section` to `take`, in file order, with its
// unquoted value (none for a line without "="), reading at most `maxBytes` bytes; stops where that
// section ends or when `take` answers false.
template <typename Take>
void ReadSection(const QString& path, const QString& section, qint64 maxBytes, Take take) {
  ProfileLines lines(path, maxBytes);
  if (!lines.IsOpen()) return;
  const QString wantedSection = TrimProfileBlanks(section);
  bool inSection = false;
  QString line;
  QString name;
  QString key;
  std::optional<QString> value;
  while (lines.Next(line)) {
    if (ParseSectionHeader(line, name)) {
      if (inSection) return;  // only the first section of the name counts
      inSection = name.compare(wantedSection, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!inSection || !ParseKeyLine(line, key, value)) continue;
    if (value) value = Unquote(*value);
    if (!take(key, value)) return;
  }
}

}  // namespace

QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue) {
  const QString wantedKey = TrimProfileBlanks(key);
  QString found = defaultValue;
  ReadSection(path, section, kMaxProfileBytes, [&](const QString& foundKey, const std::optional<QString>& value) {
    if (foundKey.compare(wantedKey, Qt::CaseInsensitive) != 0) return true;
    if (value) found = *value;
    return false;  // the key's first line answers, with a value or without
  });
  return found;
}

ProfileSection::ProfileSection(const QString& path, const QString& section, qint64 maxBytes) {
  ReadSection(path, section, maxBytes, [this](const QString& key, const std::optional<QString>& value) {
    const QString folded = key.toCaseFolded();
    if (!values_.contains(folded)) values_.insert(folded, value);  // the first line of a key counts
    return true;
  });
}

QString ProfileSection::Value(const QString& key, const QString& defaultValue) const {
  const auto found = values_.constFind(TrimProfileBlanks(key).toCaseFolded());
  return found != values_.constEnd() && found->has_value() ? **found : defaultValue;
}

}  // namespace pylondex::platform
