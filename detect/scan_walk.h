#pragma once
// The walk of the on-demand scan: every folder of every USB drive, and each file that the scan's
// file rule calls a threat. The walk never follows a symbolic link, never leaves a drive's file
// system and opens no file; attributes are asked only of names whose extension the rule could
// accept.
#include <QString>

#include <atomic>
#include <functional>

namespace pylondex {

// One threat found, by its full path; answers false to end the walk (its receiver has gone).
using ScanFinding = std::function<bool(const QString& path)>;

// Walks the drive whose root is `root` while `scanning` holds; the flag is read before each entry.
// False when a finding ended the walk.
bool WalkDrive(const QString& root, const std::atomic<bool>& scanning, const ScanFinding& found);

// Walks the drives of `letters`, in order. Once `scanning` is cleared, the current drive ends at
// its next entry and the drives after it are passed over. Drives that have gone are passed over.
void WalkDrives(const QString& letters, const std::atomic<bool>& scanning, const ScanFinding& found);

}  // namespace pylondex
