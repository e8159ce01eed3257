#pragma once
// The protected changes themselves, made in this process with every check that does not depend on
// who asks: the privileged helper runs them once polkit has allowed the caller. Each returns at once
// when done; the lock changes wait for udev.
#include <QString>

#include "protect/protected_changes.h"

namespace pylondex::machine {

bool PasswordSet();
ChangeOutcome VerifyPassword(const QString& typed);
ChangeOutcome SetPassword(const QString& oldPassword, const QString& newPassword);
// The locks: the password set must be given, no USB storage may be attached (as sysfs tells, so
// also a stick that nothing has mounted), and the access control does not switch while the drive
// lock holds.
ChangeOutcome SetAccessControl(bool lock, const QString& password);
ChangeOutcome SetDriveLock(bool lock, const QString& password);
ChangeOutcome SetComputerVaccination(bool vaccinate);
ChangeOutcome RepairMachine();
// Only a value of one of the machine's Run keys.
ChangeOutcome DisableStartupValue(const QString& keyPath, const QString& valueName);

}  // namespace pylondex::machine
