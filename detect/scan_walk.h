#pragma once
// The walk of the on-demand scan: every folder of every USB drive, and each file that the scan's
// file rule calls a threat. The walk never follows a symbolic link and never leaves a drive's file
// system; attributes are asked only of names whose extension the rule could accept. Before a
// drive's walk, its Linux autorun files are moved aside and listed with the threats they name.
// Launchers are listed: as threats when hidden, in the root or dressed as documents, else as risky.
// With a signature check, every other regular file (up to its size bound) is opened where the walk
// stands and handed to clamd by descriptor.
#include <QString>

#include <atomic>
#include <functional>

namespace pylondex {

namespace platform {
class DriveTable;
}

class SignatureCheck;

// One file found, by its full path; answers false to end the walk (its receiver has gone).
using ScanFinding = std::function<bool(const QString& path)>;

struct ScanExtras {
  // Launchers that are no threat of themselves; without it they go to the threats' receiver.
  ScanFinding risky;
  // Where the other files go for known malware; none: no file is opened.
  SignatureCheck* signatures = nullptr;
};

// Walks the drive whose root is `root` while `scanning` holds; the flag is read before each entry.
// False when a finding ended the walk.
bool WalkDrive(const QString& root, const std::atomic<bool>& scanning, const ScanFinding& found,
               const ScanExtras& extras = {});

// Walks the drives of `letters` (letters of `drives`), in order. Once `scanning` is cleared, the current drive ends at
// its next entry and the drives after it are passed over. Drives that have gone are passed over.
void WalkDrives(const platform::DriveTable& drives, const QString& letters, const std::atomic<bool>& scanning,
                const ScanFinding& found, const ScanExtras& extras = {});

}  // namespace pylondex
