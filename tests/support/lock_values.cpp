/*
 * Reads back what the data-protection locks left: three policy DWORDs from the LocalMachine hive
 * through Policy, and the program's text settings through ReadRegistrySetting.
 */
#include "tests/support/lock_values.h"

#include "platform/registry/registry.h"
#include "protect/settings.h"
#include "protect/usb_storage_policy.h"

namespace pylondex::testing {

namespace {

std::optional<quint32> Policy(QLatin1String key, QLatin1String value) {
  platform::RegistryKey policy(platform::Hive::LocalMachine);
  quint32 data = 0;
  // A missing key and a missing value both give nullopt, so a stored 0 stays distinct from
  // absence.
  if (!policy.Open(key) || !policy.ReadDword(value, data)) return std::nullopt;
  return data;
}

}  // namespace

std::optional<quint32> WriteProtect() { return Policy(kStoragePolicyKey, kWriteProtectValue); }
std::optional<quint32> NoDrives() { return Policy(kExplorerPolicyKey, kNoDrivesValue); }
std::optional<quint32> NoViewOnDrive() { return Policy(kExplorerPolicyKey, kNoViewOnDriveValue); }

QString Setting(const QString& valueName) {
  const RegistrySettingNames names;
  QString text;
  // NoneText() is what answers when the value is missing.
  ReadRegistrySetting(NoneText(), names.keyPath, names.subKey, valueName, text, 100);
  return text;
}

}  // namespace pylondex::testing
