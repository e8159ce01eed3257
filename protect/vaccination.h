#pragma once
// Vaccination against auto-run, two ways. The computer: the Explorer policy "NoDriveTypeAutoRun" in
// the machine hive says no drive but CD-ROM and RAM drives runs anything on its own, and, where the
// GNOME desktop's settings are installed, GNOME is told never to run what a medium offers (for
// every user through a locked machine default, written by the privileged helper, and in the user's
// own setting). A USB
// drive: a hidden folder "AUTORUN.INF" at its root takes the name that an autorun file would need.
#include <QByteArray>
#include <QString>

#include <functional>

namespace pylondex {

class UsbDriveList;

struct ComputerVaccinationNames {
  QString policyKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer");
  QString policyValue = QStringLiteral("NoDriveTypeAutoRun");
  QString desktopSchema = QStringLiteral("org.gnome.desktop.media-handling");
  QString desktopKey = QStringLiteral("autorun-never");
};

// The policy value with auto-run off for every drive but CD-ROM and RAM drives, and its default.
inline constexpr quint32 kAutoRunOffValue = 159;  // 0x9F
inline constexpr quint32 kAutoRunOnValue = 145;   // 0x91

// The computer's vaccination as it is in effect for this user.
enum class ComputerVaccinationState {
  Vaccinated,        // the policy value reads exactly 159 and GNOME never runs what media offer
  NotVaccinated,
  NoDesktopSetting,  // the desktop has no auto-run setting (no GNOME schema): nothing to vaccinate
};
// Runs gsettings: not for the window's thread.
ComputerVaccinationState ReadComputerVaccination(const ComputerVaccinationNames& names = {});
inline bool IsComputerVaccinated(const ComputerVaccinationNames& names = {}) {
  return ReadComputerVaccination(names) == ComputerVaccinationState::Vaccinated;
}

// Systems from version 6.1 on (and later 6.x) run nothing from a USB drive on their own; 6.0 and
// 10.0 still need the vaccination.
bool IsVaccinationNeeded();

// The user's own GNOME setting, as the user: the machine-wide default is the privileged helper's.
// False when it could not be set (or the desktop has no such setting).
bool SetUserAutorunNever(bool never, const ComputerVaccinationNames& names = {});

// Takes a file named "autorun.inf" off a drive as a threat is taken: copied into the quarantine,
// then deleted. `root` is the drive's root, `path` the file's full path. True when the file is gone
// and its copy kept; false leaves it where it was.
using AutorunFileRemover = std::function<bool(const QString& root, const QString& path)>;

// One drive, by its root (the mount point). A folder "AUTORUN.INF" (any letter case) already there
// is left as it is; a file of that name goes through `removeFile` first, a link, FIFO or device of
// that name is removed. True when the folder stands and its "ReadMe.txt" was written (or the folder
// was there). Runs on a worker: a slow drive holds up whoever calls it.
bool VaccinateDrive(const QString& root, const AutorunFileRemover& removeFile);
// True when no "AUTORUN.INF" is left at the root. Only what vaccination made is removed: a folder
// that holds anything else stays, and the drive counts as failed. A file of that name goes through
// `removeFile`; one that can't be removed fails the drive.
bool UnvaccinateDrive(const QString& root, const AutorunFileRemover& removeFile);

enum class DrivesOutcome { NoDrive, AllDone, SomeFailed };

// Every attached USB drive in the list's order; a drive that fails does not stop the others.
DrivesOutcome VaccinateUsbDrives(UsbDriveList& drives, const AutorunFileRemover& removeFile);
DrivesOutcome RemoveUsbVaccination(UsbDriveList& drives, const AutorunFileRemover& removeFile);

// The folder's name at a drive's root and the names vaccination makes in it; removal also takes away
// an empty sub-folder "quennel..", which vaccination never makes.
inline QString AutorunFolderName() { return QStringLiteral("AUTORUN.INF"); }
inline QString ImmunityFolderName() { return QStringLiteral("immunity../"); }
inline QString LegacyFolderName() { return QStringLiteral("quennel../"); }
inline QString ReadMeName() { return QStringLiteral("ReadMe.txt"); }

// The content of "ReadMe.txt": the explanation as UTF-16 little-endian, without byte-order mark or
// end mark.
QByteArray ReadMeContent();

}  // namespace pylondex
