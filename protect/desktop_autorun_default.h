#pragma once
// GNOME's "never run what media offer" as a default of the whole machine, locked so that no user
// turns it back: a keyfile and its lock in the system database "local" of dconf, the profile of
// every user made to read that database (an existing profile is kept and extended), then
// "dconf update" to compile it. Written by the privileged helper only.
#include <QByteArray>
#include <QString>

namespace pylondex {

// The files, under the dconf folder (/etc/dconf).
QString AutorunDefaultFile();  // db/local.d/50-pylondex-autorun
QString AutorunLockFile();     // db/local.d/locks/50-pylondex-autorun
QString UserProfileFile();     // profile/user

// The profile's text after the change: `existing` as it was, with "system-db:local" added when no
// line names that database; a new profile reads the user's own database first.
QByteArray ProfileWithLocalDatabase(const QByteArray& existing, bool exists);

// Sets (`never`) or takes away the machine's locked default, then compiles the databases. False
// when a file could not be written or removed, or dconf is installed and its update failed.
bool SetMachineAutorunNever(bool never);

}  // namespace pylondex
