/*
 * Builds the start-up list from the twelve Run keys and the desktop's autostart entries in effect,
 * and disables chosen entries. ListRunKey turns each value into an entry labelled by
 * LocationLabel. DisableStartupEntries reads that label back through ParseLocationLabel to find
 * the key whose value it deletes, while autostart entries go to DisableAutostartEntry.
 */
#include "tools/autostart.h"

namespace pylondex {

namespace {

using platform::Hive;
using platform::RegistryAccess;
using platform::RegistryKey;
using platform::RegistryType;
using platform::RegistryValue;

const QString kUserRoot = QStringLiteral("HKEY_CURRENT_USER");
const QString kMachineRoot = QStringLiteral("HKEY_LOCAL_MACHINE");

// The first UTF-16 unit of the data; zero for data too short to hold one.
char16_t FirstUnit(const QByteArray& data) {
  // Reads the two bytes little-endian, the way UTF-16 registry data is stored: bytes 0x43 0x00
  // give 0x0043. Empty or one-byte data gives zero, so it counts as nothing to start.
  if (data.size() < 2) return 0;
  return static_cast<char16_t>(static_cast<unsigned char>(data[0]) | (static_cast<unsigned char>(data[1]) << 8));
}

void ListRunKey(const RunKey& runKey, std::vector<StartupEntry>& entries) {
  const QString label = LocationLabel(runKey.hive, runKey.path);
  RegistryKey key(runKey.hive);
  std::vector<RegistryValue> values;
  if (!key.Open(runKey.path) || !key.EnumerateValues(values)) return;
  for (const RegistryValue& value : values) {
    // Return, not continue: the first oversized value drops itself and every value after it in
    // this key, while entries already added stay.
    if (value.name.size() > kMaxRunValueName || value.data.size() > kMaxRunValueData) return;
    // The key's unnamed default value, and values with nothing to start, are no programs.
    if (value.name.isEmpty() || FirstUnit(value.data) == 0) continue;
    entries.push_back({value.name, DataAsText(value), label, true, {}});
  }
}

}  // namespace

const std::vector<RunKey>& RunKeys() {
  // Built once on first call: two Run and two policy Run keys, then four more names in both hives,
  // twelve keys in all.
  static const std::vector<RunKey> keys = [] {
    const QString base = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\");
    const QString policies = QStringLiteral("Policies\\Explorer\\Run");
    std::vector<RunKey> list{{Hive::LocalMachine, base + QStringLiteral("Run")},
                             {Hive::CurrentUser, base + QStringLiteral("Run")},
                             {Hive::CurrentUser, base + policies},
                             {Hive::LocalMachine, base + policies}};
    for (const char* name : {"RunOnce", "RunServicesOnce", "RunServices", "RunOnceEx"}) {
      list.push_back({Hive::CurrentUser, base + QString::fromLatin1(name)});
      list.push_back({Hive::LocalMachine, base + QString::fromLatin1(name)});
    }
    return list;
  }();
  return keys;
}

bool IsMachineRunKey(const QString& path) {
  for (const RunKey& key : RunKeys())
    if (key.hive == Hive::LocalMachine && key.path.compare(path, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString LocationLabel(Hive hive, const QString& path) {
  // Root and path are joined by one backslash: CurrentUser and Software\X give
  // HKEY_CURRENT_USER\Software\X.
  return (hive == Hive::CurrentUser ? kUserRoot : kMachineRoot) + QLatin1Char('\\') + path;
}

bool ParseLocationLabel(const QString& label, Hive& hive, QString& path) {
  // Splits at the first backslash only, so the path keeps its own backslashes; the root matches in
  // any letter case.
  const qsizetype slash = label.indexOf(QLatin1Char('\\'));
  if (slash < 0) return false;
  const QString root = label.left(slash);
  if (root.compare(kUserRoot, Qt::CaseInsensitive) == 0) hive = Hive::CurrentUser;
  else if (root.compare(kMachineRoot, Qt::CaseInsensitive) == 0) hive = Hive::LocalMachine;
  else return false;
  path = label.mid(slash + 1, kMaxRunValueName);
  return true;
}

QString DataAsText(const RegistryValue& value) {
  switch (value.type) {
    case RegistryType::Text:
    case RegistryType::ExpandText: {
      const qsizetype end = value.text.indexOf(QChar(0));
      return end < 0 ? value.text : value.text.left(end);
    }
    case RegistryType::Dword:
      return QString::number(value.dword);
    case RegistryType::Binary:
      break;
  }
  // Binary data, and any type not handled above, shows as hex pairs split by spaces: bytes 01 AB
  // become "01 ab".
  return QString::fromLatin1(value.data.toHex(' '));
}

std::vector<StartupEntry> ListStartupEntries() {
  std::vector<StartupEntry> entries;
  for (const RunKey& key : RunKeys()) ListRunKey(key, entries);
  // Each autostart entry is moved out of the returned list into its row, which then holds what
  // disabling it needs.
  for (AutostartEntry& autostart : AutostartEntriesInEffect()) {
    StartupEntry entry{autostart.name, autostart.command, autostart.path, false, {}};
    entry.autostart = std::move(autostart);
    entries.push_back(std::move(entry));
  }
  return entries;
}

DisableOutcome DisableStartupEntries(const std::vector<StartupEntry>& entries) {
  for (const StartupEntry& entry : entries) {
    if (!entry.fromRegistry) {
      if (!DisableAutostartEntry(entry.autostart)) return DisableOutcome::EntryUnwritable;
      continue;
    }
    Hive hive = Hive::CurrentUser;
    QString path;
    // A label with no registry root is skipped, and the entries after it are still handled.
    if (!ParseLocationLabel(entry.location, hive, path)) continue;
    RegistryKey key(hive);
    // Each entry reopens its own key; the first key that can't be opened for writing stops the
    // run.
    if (!key.Open(path, RegistryAccess::Write)) return DisableOutcome::KeyUnwritable;
    key.DeleteValue(entry.name);
  }
  return DisableOutcome::Done;
}

}  // namespace pylondex
