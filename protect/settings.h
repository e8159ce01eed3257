#pragma once
// The program's persistent settings. Each is read from its store when it is needed and never kept:
// "config.ini" in the program folder (written by other programs), "program_config.ini" in the user
// data folder, and text values in the machine hive of the registry. An absent setting reads as
// "none"; a setting is on only when it equals one exact word.
#include <QString>

#include "platform/registry/hive_database.h"

namespace pylondex {

// Where other programs leave requests for this one.
struct ProgramConfig {
  QString path;  // the program folder + "config.ini"
  QString section = QStringLiteral("morvelhaven");
  QString quitKey = QStringLiteral("quit");
  QString updateKey = QStringLiteral("update");
};
ProgramConfig MakeProgramConfig();
// The same record for the update program's report, which the user's own update program writes:
// "config.ini" in the user data folder (made when missing) in place of the program folder's, which
// an installed program's users can't write. The path is empty when the folder can't be made.
ProgramConfig MakeUpdateReportConfig();

// The names of the registry settings; every caller builds its own copy and hands it on.
struct RegistrySettingNames {
  QString keyPath = QStringLiteral("Software\\MorveLab");
  QString subKey = QStringLiteral("Pylondex");
  QString passwordValue = QStringLiteral("pwd");
  QString accessValue = QStringLiteral("access");
  QString driveValue = QStringLiteral("drive");
  QString lockWord = QStringLiteral("lock");
  QString unlockWord = QStringLiteral("unlock");
};

// Text of a setting that is absent.
inline QString NoneText() { return QStringLiteral("none"); }

// True when "config.ini" exists and its "quit" (or "update") key equals "true", letter case ignored.
bool IsQuitRequested(const ProgramConfig& config);
bool IsUpdateReported(const ProgramConfig& config);

// Reads the text value `valueName` of the machine hive's (or `hive`'s) key keyPath + "\" + subKey into `text`,
// cut to `capacity` - 1 characters (a buffer that holds the end mark). False, with the default in
// `text`, when the key or the value can't be read.
bool ReadRegistrySetting(const QString& defaultText, const QString& keyPath, const QString& subKey,
                         const QString& valueName, QString& text, qsizetype capacity,
                         platform::Hive hive = platform::Hive::LocalMachine);
// Writes the text value, making the key when missing; true only when both worked.
bool WriteRegistrySetting(const QString& keyPath, const QString& valueName, const QString& subKey, const QString& text,
                          platform::Hive hive = platform::Hive::LocalMachine);

// True when "access" (or "drive") equals the lock word, letter case ignored.
bool IsAccessControlLocked(const RegistrySettingNames& names);
bool IsDriveLockLocked(const RegistrySettingNames& names);

// "program_config.ini" in the user data folder, made when missing; empty when it can't be made.
// The readers below answer their default for a path that is not absolute, and the writers fail:
// nothing is read from or written to the working folder.
QString ProgramSettingsFile();

// Automatic deletion of threats ("shield"): off only when the value is exactly "nodel".
bool IsAutoDeleteOn(const QString& settingsFile);
bool WriteAutoDelete(const QString& settingsFile, bool on);

// The day of the month of the last start that changed it ("date"), as text; "none" when absent.
QString ReadUpdateDay(const QString& settingsFile);
bool WriteUpdateDay(const QString& settingsFile, const QString& day);

}  // namespace pylondex
