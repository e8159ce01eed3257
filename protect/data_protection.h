#pragma once
// The two data-protection locks. USB access control makes USB storage read-only ("WriteProtect");
// the USB drive lock hides every drive letter not in use at the moment of locking ("NoDrives",
// "NoViewOnDrive") and sets "WriteProtect" as well. The lock states shown to the user are the
// settings "access" and "drive". Every write of a policy value is followed by the udev rules file
// that gives the values their effect on Linux (protect/udev_rules.h).
#include <QtGlobal>

#include "protect/settings.h"

namespace pylondex {

// The letters hidden by the drive lock: every bit the mask of letters in use leaves clear, bits 26
// to 31 included.
constexpr quint32 HiddenDriveMask(quint32 lettersInUse) { return 0xFFFFFFFFu - lettersInUse; }

// Locks (or unlocks) the access control: "WriteProtect" = 1 (0), the rules file, then "access" =
// "lock" ("unlock"). False as soon as a step fails; the steps done before it stay.
bool SetAccessControl(bool lock, const RegistrySettingNames& names);

// Locks the drive lock over the letters in use: "WriteProtect" = 1, "NoViewOnDrive" and "NoDrives"
// = HiddenDriveMask, the rules file, then "drive" = "lock". Unlocking writes "WriteProtect" = 0 only
// while the access control is open, both masks 0, the rules file and "drive" = "unlock". The write
// of "NoDrives" is not checked. False as soon as a checked step fails; the steps done before it stay.
bool SetDriveLock(bool lock, quint32 lettersInUse, const RegistrySettingNames& names);

}  // namespace pylondex
