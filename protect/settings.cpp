/*
 * Reads and writes the program's settings in three stores: flags in "config.ini" files, text
 * values in the registry under keyPath\subKey, and the user's "program_config.ini". Nothing is
 * cached, so each query goes to its store again. Registry reads are cut to a buffer capacity and
 * fall back to a default, and callers compare the result with fixed words (the lock word, "true",
 * "nodel"). A missing value therefore simply reads as not set. The user's settings file is used
 * only through an absolute path, so the empty path from a folder that could not be made gives
 * defaults and failed writes.
 */
#include "protect/settings.h"

#include <algorithm>

#include "platform/files/file_api.h"
#include "platform/registry/profile.h"
#include "platform/registry/profile_writer.h"
#include "platform/registry/registry.h"
#include "protect/folders.h"

namespace pylondex {

namespace {

constexpr QLatin1String kSettingsSection("morvelhaven");
constexpr qsizetype kMaxKeyPath = 255;
// The buffers the lock states are read into.
constexpr qsizetype kAccessCapacity = 50;
constexpr qsizetype kDriveCapacity = 100;

bool IsConfigFlagSet(const ProgramConfig& config, const QString& key) {
  // An empty config path, or a file that FindPath or FileExists does not find, reads as not set.
  const QString found = platform::FindPath(config.path);
  if (found.isEmpty() || !platform::FileExists(found)) return false;
  // Anything other than "true" in any letter case, including the default "none", is off.
  return platform::ReadProfileString(found, config.section, key, NoneText())
             .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool SettingPath(const QString& keyPath, const QString& subKey, QString& path) {
  // Example: "Software\MorveLab" and "Pylondex" give "Software\MorveLab\Pylondex", 26 characters,
  // well inside the limit.
  path = keyPath + QLatin1Char('\\') + subKey;
  // A longer path would be cut and name another key.
  return path.size() <= kMaxKeyPath;
}

bool IsLocked(const RegistrySettingNames& names, const QString& valueName, qsizetype capacity) {
  QString value;
  ReadRegistrySetting(NoneText(), names.keyPath, names.subKey, valueName, value, capacity);
  // A value that can't be read becomes "none", which matches the lock word only if the lock word
  // is itself "none".
  return value.compare(names.lockWord, Qt::CaseInsensitive) == 0;
}

// Turns away the empty path that ProgramSettingsFile answers on failure, and any relative path.
bool IsUsablePath(const QString& settingsFile) { return settingsFile.startsWith(QLatin1Char('/')); }

QString ReadSetting(const QString& settingsFile, const QString& key) {
  if (!IsUsablePath(settingsFile)) return NoneText();
  return platform::ReadProfileString(settingsFile, kSettingsSection, key, NoneText());
}

bool WriteSetting(const QString& settingsFile, const QString& key, const QString& value) {
  return IsUsablePath(settingsFile) && platform::WriteProfileString(settingsFile, kSettingsSection, key, value);
}

}  // namespace

ProgramConfig MakeProgramConfig() {
  ProgramConfig config;
  config.path = GetProgramFolder() + QStringLiteral("config.ini");
  return config;
}

ProgramConfig MakeUpdateReportConfig() {
  ProgramConfig config;
  QString folder;
  // An empty path makes IsConfigFlagSet answer false for both flags.
  config.path = GetUserDataFolder(folder) ? folder + QStringLiteral("config.ini") : QString();
  return config;
}

bool IsQuitRequested(const ProgramConfig& config) { return IsConfigFlagSet(config, config.quitKey); }

bool IsUpdateReported(const ProgramConfig& config) { return IsConfigFlagSet(config, config.updateKey); }

bool ReadRegistrySetting(const QString& defaultText, const QString& keyPath, const QString& subKey,
                         const QString& valueName, QString& text, qsizetype capacity, platform::Hive hive) {
  // The capacity counts an end mark, so at most capacity - 1 characters are kept. Example: a
  // capacity of 50 keeps 49, and a capacity of 0 or 1 keeps none.
  const qsizetype room = std::max<qsizetype>(capacity - 1, 0);
  QString path;
  QString value;
  platform::RegistryKey key(hive);
  // If any of the three steps fails, the default is used, and a path that is too long is never
  // opened.
  if (SettingPath(keyPath, subKey, path) && key.Open(path) && key.ReadText(valueName, value)) {
    text = value.left(room);
    return true;
  }
  // The default is cut to the same room, so a small capacity shortens it as well.
  text = defaultText.left(room);
  return false;
}

// The value name comes before the sub key here, which is the reverse of the order in
// ReadRegistrySetting.
bool WriteRegistrySetting(const QString& keyPath, const QString& valueName, const QString& subKey, const QString& text,
                          platform::Hive hive) {
  QString path;
  platform::RegistryKey key(hive);
  // Create makes the key when it is missing, and the value is written only after that succeeds.
  return SettingPath(keyPath, subKey, path) && key.Create(path) && key.WriteText(valueName, text);
}

bool IsAccessControlLocked(const RegistrySettingNames& names) {
  return IsLocked(names, names.accessValue, kAccessCapacity);
}

bool IsDriveLockLocked(const RegistrySettingNames& names) { return IsLocked(names, names.driveValue, kDriveCapacity); }

QString ProgramSettingsFile() {
  QString folder;
  return GetUserDataFolder(folder) ? folder + QStringLiteral("program_config.ini") : QString();
}

bool IsAutoDeleteOn(const QString& settingsFile) {
  // Anything but exactly "nodel", including "none" from an unusable path, leaves deletion on.
  return ReadSetting(settingsFile, QStringLiteral("shield")) != QLatin1String("nodel");
}

bool WriteAutoDelete(const QString& settingsFile, bool on) {
  return WriteSetting(settingsFile, QStringLiteral("shield"), on ? QStringLiteral("delete") : QStringLiteral("nodel"));
}

QString ReadUpdateDay(const QString& settingsFile) { return ReadSetting(settingsFile, QStringLiteral("date")); }

bool WriteUpdateDay(const QString& settingsFile, const QString& day) {
  return WriteSetting(settingsFile, QStringLiteral("date"), day);
}

}  // namespace pylondex
