/*
 * Performs each protected change on the machine's registry settings and udev rules. Lock changes
 * pass through CheckLockChange, which checks the password and then the attached USB storage, and
 * end in AfterLockWrite. The order of the checks decides which outcome the caller sees when
 * several conditions fail at once. Startup values may be removed only from the machine's Run keys,
 * and only after the name has been checked.
 */
#include "admin/machine_changes.h"

#include "platform/drives/block_devices.h"
#include "platform/drives/drive_table.h"
#include "platform/registry/registry.h"
#include "platform/seams.h"
#include "protect/data_protection.h"
#include "protect/desktop_autorun_default.h"
#include "protect/passwords.h"
#include "protect/settings.h"
#include "protect/udev_rules.h"
#include "protect/vaccination.h"
#include "tools/autostart.h"
#include "tools/repair.h"

namespace pylondex::machine {

namespace {

// The password that guards the locks; with none set, no lock may be switched.
bool PasswordAccepted(const QString& password) { return VerifyPassword(password) == ChangeOutcome::Done; }

// What every lock change checks before it writes anything.
ChangeOutcome CheckLockChange(const QString& password) {
  // The password is checked before the USB storage, so a wrong password with a stick attached
  // answers WrongPassword.
  if (!PasswordAccepted(password)) return ChangeOutcome::WrongPassword;
  if (platform::UsbStorageAttached(platform::SysfsRoot())) return ChangeOutcome::UsbStorageAttached;
  return ChangeOutcome::Done;
}

// udev applies the new rules to the devices present; without udevadm they apply at the next plug-in.
ChangeOutcome AfterLockWrite(bool written) {
  // The rules are reloaded whether or not the write succeeded; only the outcome depends on it.
  ReloadUdevRules();
  return written ? ChangeOutcome::Done : ChangeOutcome::Failed;
}

}  // namespace

bool PasswordSet() { return IsPasswordSet(RegistrySettingNames()); }

ChangeOutcome VerifyPassword(const QString& typed) {
  return pylondex::VerifyPassword(typed, RegistrySettingNames()) ? ChangeOutcome::Done : ChangeOutcome::WrongPassword;
}

ChangeOutcome SetPassword(const QString& oldPassword, const QString& newPassword) {
  // With no password set yet, the old one is not checked, so the first SetPassword needs only the
  // new password.
  if (PasswordSet() && !PasswordAccepted(oldPassword)) return ChangeOutcome::WrongPassword;
  QString digest;
  // The digest itself is discarded: this call only rejects a new password it cannot digest, as
  // InvalidArgument, before anything is stored.
  if (!PasswordDigest(newPassword, digest)) return ChangeOutcome::InvalidArgument;
  return StorePassword(newPassword, RegistrySettingNames()) ? ChangeOutcome::Done : ChangeOutcome::Failed;
}

ChangeOutcome SetAccessControl(bool lock, const QString& password) {
  const RegistrySettingNames names;
  // The drive lock holds the storage read-only already.
  if (IsDriveLockLocked(names)) return ChangeOutcome::InvalidArgument;
  const ChangeOutcome allowed = CheckLockChange(password);
  if (allowed != ChangeOutcome::Done) return allowed;
  return AfterLockWrite(pylondex::SetAccessControl(lock, names));
}

ChangeOutcome SetDriveLock(bool lock, const QString& password) {
  const ChangeOutcome allowed = CheckLockChange(password);
  if (allowed != ChangeOutcome::Done) return allowed;
  // The drives mounted now, each with its letter: a table of its own, read once.
  platform::DriveTable drives(platform::MountInfoPath(), platform::SysfsRoot());
  // The letters of the drives mounted at this moment go with the lock.
  const quint32 lettersInUse = drives.LogicalDrives();
  return AfterLockWrite(pylondex::SetDriveLock(lock, lettersInUse, RegistrySettingNames()));
}

ChangeOutcome SetComputerVaccination(bool vaccinate) {
  const ComputerVaccinationNames names;
  platform::RegistryKey key(platform::Hive::LocalMachine);
  // Failing to create the policy key answers Refused, while failing to write the value answers
  // Failed.
  if (!key.Create(names.policyKey)) return ChangeOutcome::Refused;
  if (!key.WriteDword(names.policyValue, vaccinate ? kAutoRunOffValue : kAutoRunOnValue)) return ChangeOutcome::Failed;
  key.Close();
  return SetMachineAutorunNever(vaccinate) ? ChangeOutcome::Done : ChangeOutcome::Failed;
}

ChangeOutcome RepairMachine() { return RunMachineRepairSteps() ? ChangeOutcome::Done : ChangeOutcome::Failed; }

ChangeOutcome DisableStartupValue(const QString& keyPath, const QString& valueName) {
  // An argument outside one of the machine's Run keys, an empty name, a name over
  // kMaxRunValueName, or a name with a NUL is rejected before the key is opened.
  if (!IsMachineRunKey(keyPath) || valueName.isEmpty() || valueName.size() > kMaxRunValueName ||
      valueName.contains(QChar(0)))
    return ChangeOutcome::InvalidArgument;
  platform::RegistryKey key(platform::Hive::LocalMachine);
  if (!key.Open(keyPath, platform::RegistryAccess::Write)) return ChangeOutcome::Failed;
  platform::RegistryValue value;
  // A failed delete still counts as Done when the value can no longer be read, so removing a value
  // that is already gone succeeds.
  if (!key.DeleteValue(valueName) && key.ReadValue(valueName, value)) return ChangeOutcome::Failed;
  return ChangeOutcome::Done;
}

}  // namespace pylondex::machine
