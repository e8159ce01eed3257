#pragma once
// The protection password. It is never stored: only the MD5 digest of its bytes in the ANSI code
// page, as 32 upper-case hexadecimal digits, in the registry setting "pwd". An unsalted digest of a
// short password falls to a guess list at once, so it is kept in the password hive, which only root
// reads; other users learn whether a password is set and whether a typed one is right from the
// privileged helper, which slows down wrong guesses.
#include <QString>

#include "protect/settings.h"

namespace pylondex {

// Longest password, in UTF-16 units.
constexpr qsizetype kMaxPasswordLength = 55;

// The digest of a password of 1 to 55 characters; false for anything else. Characters that the
// code page can't hold are digested as "?".
bool PasswordDigest(const QString& password, QString& digest);

// A password is set when "pwd" holds exactly 32 characters (and is not "none").
bool IsPasswordSet(const RegistrySettingNames& names);
// As IsPasswordSet, handing over the stored digest (emptied when none is set).
bool ReadPasswordDigest(QString& digest, const RegistrySettingNames& names);

// Stores the password's digest; false, with the stored digest unchanged, when the password is not
// valid or the registry can't be written.
bool StorePassword(const QString& password, const RegistrySettingNames& names);
// True only when a password is set and the typed text has the same digest.
bool VerifyPassword(const QString& typed, const RegistrySettingNames& names);

// Moves a digest that an earlier version left in the machine hive (readable by every user) into
// the password hive, unless one is stored there already, and deletes it from the machine hive.
// True when nothing is left to move.
bool MovePasswordDigestOutOfMachineHive(const RegistrySettingNames& names = {});

// True when the user may make protected changes: the machine hive can be written (the marker key
// "Software\morvelhavenlab" is made, or opened, for writing and left empty).
bool ProbeAdminRights();

}  // namespace pylondex
