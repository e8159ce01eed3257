#pragma once
// The start-up programs list: every program registered in the twelve Run keys of the user and of
// the machine, then the desktop's autostart entries in effect; disabling removes the selected ones.
#include <QString>

#include <vector>

#include "platform/registry/registry.h"
#include "tools/xdg_autostart.h"

namespace pylondex {

struct StartupEntry {
  QString name;      // the registry value's name, or the desktop entry's Name
  QString command;   // the value's data as text, or the entry's Exec
  QString location;  // "HKEY_CURRENT_USER\<key>" / "HKEY_LOCAL_MACHINE\<key>", or the entry's file
  bool fromRegistry = true;
  AutostartEntry autostart;  // entries of the autostart folders
};

// Longest value name and most data bytes that a listing takes; the first value beyond either ends
// the listing of its key.
inline constexpr qsizetype kMaxRunValueName = 511;
inline constexpr qsizetype kMaxRunValueData = 1024;

// True when `path` names one of the machine's Run keys (letter case ignored).
bool IsMachineRunKey(const QString& path);

// The Run keys in listing order, each with its location label.
struct RunKey {
  platform::Hive hive;
  QString path;
};
const std::vector<RunKey>& RunKeys();
QString LocationLabel(platform::Hive hive, const QString& path);
// The root and key path of a location label; false for a label of no registry root.
bool ParseLocationLabel(const QString& label, platform::Hive& hive, QString& path);

// A value's data as the list shows it: text up to its first zero unit, a DWORD as a number,
// other data as hexadecimal bytes.
QString DataAsText(const platform::RegistryValue& value);

// The entries of the Run keys (missing keys skipped), then those of the autostart folders.
std::vector<StartupEntry> ListStartupEntries();

enum class DisableOutcome {
  Done,
  KeyUnwritable,    // a Run key can't be opened for writing: the entries after it were left
  EntryUnwritable,  // the user's autostart entry can't be written: the entries after it were left
};

// Disables `entries` in their order, stopping at the first that can't be disabled for lack of
// rights. A value that can't be deleted is not reported.
DisableOutcome DisableStartupEntries(const std::vector<StartupEntry>& entries);

}  // namespace pylondex
