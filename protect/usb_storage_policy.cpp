/*
 * Reads the USB storage lock from the machine hive as DWORD values. A key or value that can't be
 * opened or read counts as 0, so it locks nothing.
 */
#include "protect/usb_storage_policy.h"

#include "platform/registry/registry.h"

namespace pylondex {

namespace {

quint32 ReadPolicyValue(QLatin1String keyPath, QLatin1String valueName) {
  platform::RegistryKey key(platform::Hive::LocalMachine);
  quint32 value = 0;
  if (!key.Open(keyPath) || !key.ReadDword(valueName, value)) return 0;
  return value;
}

}  // namespace

UsbStoragePolicy ReadUsbStoragePolicy() {
  UsbStoragePolicy policy;
  policy.readOnly = ReadPolicyValue(kStoragePolicyKey, kWriteProtectValue) != 0;
  // Either Explorer value with any non-zero mask is enough to count as hidden.
  policy.hidden = ReadPolicyValue(kExplorerPolicyKey, kNoDrivesValue) != 0 ||
                  ReadPolicyValue(kExplorerPolicyKey, kNoViewOnDriveValue) != 0;
  return policy;
}

}  // namespace pylondex
