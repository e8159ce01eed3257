#pragma once
// Which drive letters are USB drives, and the list of them that the USB service keeps.
#include <QString>

#include <mutex>

namespace pylondex {

namespace platform {
class DriveTable;
struct PlatformReport;
}

// 1 on the NT family, 2 on the older consumer family, 0 for anything else or no report.
int PlatformKind(const platform::PlatformReport& report);

// The letters of the USB storage drives present now: removable drives except A, and fixed drives
// on the USB bus (never on the consumer family, by `report`; the system's own by default).
QString EnumerateUsbDrives(platform::DriveTable& drives);
QString EnumerateUsbDrives(platform::DriveTable& drives, const platform::PlatformReport& report);

// The letters of the USB drives named by a unit mask (bit 0 is 'A'), in order: removable drives
// (A too) and fixed drives on the USB bus. A fixed disk that is not on USB never counts, mounted
// at start or later.
QString LettersFromUnitMask(platform::DriveTable& drives, quint32 mask);

// Drops the letters whose drive is no longer a USB drive (gone, or its letter now given to an
// internal disk). The caller holds the list's lock.
void PruneUsbDriveList(platform::DriveTable& drives, QString& list);
// Adds the letters that the list doesn't hold yet, after pruning it. Empty letters change nothing.
// The caller holds the list's lock.
void MergeIntoUsbDriveList(platform::DriveTable& drives, QString& list, const QString& letters);

// The list of attached USB drive letters, in arrival order, with its lock (the drive-list lock),
// pruned against the drive table it is made with. Hold the lock only to prune, merge or copy.
class UsbDriveList {
 public:
  explicit UsbDriveList(platform::DriveTable& drives) : drives_(drives) {}
  UsbDriveList(const UsbDriveList&) = delete;
  UsbDriveList& operator=(const UsbDriveList&) = delete;

  platform::DriveTable& Drives() const { return drives_; }

  std::mutex& Lock() { return lock_; }
  QString& Letters() { return letters_; }  // lock held

  // The calling order of every reader: lock, prune, copy, unlock.
  QString PrunedCopy();
  // Lock, copy, unlock.
  QString Copy();
  // Lock, merge, unlock.
  void Merge(const QString& letters);
  // Lock, replace, unlock.
  void Replace(const QString& letters);

 private:
  platform::DriveTable& drives_;
  std::mutex lock_;
  QString letters_;
};

}  // namespace pylondex
