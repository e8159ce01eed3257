#include "protect/data_protection.h"

#include "platform/registry/registry.h"
#include "protect/udev_rules.h"
#include "protect/usb_storage_policy.h"

namespace pylondex {

namespace {

using platform::Hive;
using platform::RegistryKey;

const QString& LockWord(bool lock, const RegistrySettingNames& names) { return lock ? names.lockWord : names.unlockWord; }

// The rules file follows the policy values only once they are all written: a change that failed
// half-way leaves the devices as they were, as the lock state shown says. The lock state is written
// only after both.
bool FinishLock(bool policyWritten, const QString& stateValue, bool lock, const RegistrySettingNames& names) {
  return policyWritten && WriteUsbStorageRules() &&
         WriteRegistrySetting(names.keyPath, stateValue, names.subKey, LockWord(lock, names));
}

}  // namespace

bool SetAccessControl(bool lock, const RegistrySettingNames& names) {
  RegistryKey storage(Hive::LocalMachine);
  if (!storage.Create(kStoragePolicyKey)) return false;
  return FinishLock(storage.WriteDword(kWriteProtectValue, lock ? 1 : 0), names.accessValue, lock, names);
}

bool SetDriveLock(bool lock, quint32 lettersInUse, const RegistrySettingNames& names) {
  RegistryKey explorer(Hive::LocalMachine);
  RegistryKey storage(Hive::LocalMachine);
  if (!explorer.Create(kExplorerPolicyKey) || !storage.Create(kStoragePolicyKey)) return false;
  const quint32 hidden = lock ? HiddenDriveMask(lettersInUse) : 0;
  // Unlocking leaves "WriteProtect" to the access control while that is locked.
  bool written = true;
  if (lock || !IsAccessControlLocked(names)) written = storage.WriteDword(kWriteProtectValue, lock ? 1 : 0);
  written = written && explorer.WriteDword(kNoViewOnDriveValue, hidden);
  if (written) explorer.WriteDword(kNoDrivesValue, hidden);
  return FinishLock(written, names.driveValue, lock, names);
}

}  // namespace pylondex
