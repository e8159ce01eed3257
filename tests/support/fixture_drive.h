#pragma once
// A fake system for tests: a mount table and a sysfs tree in a temporary folder, pointed at by the
// platform seams, with volumes whose mount points are temporary folders that stand for drives, and
// a drive table of its own that reads them.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "platform/drives/drive_table.h"

namespace pylondex::testing {

struct VolumeSpec {
  bool usb = true;
  bool removable = true;
  QString fsType = QStringLiteral("vfat");
  // A card behind an mmc host instead of a SCSI disk: the volume's block device, such as "mmcblk0p1"
  // (a partition of the card mmcblk0), "mmcblk0" (the whole card), "mmcblk0boot0" or "mmcblk0rpmb"
  // (areas of an eMMC). `usb` tells whether the reader hangs below USB; the card's disk reports the
  // `removable` flag given here, which the kernel sets to 0 for mmc disks.
  QString mmcDevice{};
  // The card's type as the mmc core names it: "SD", or "MMC" for an embedded eMMC.
  QString mmcType = QStringLiteral("SD");
};

class FixtureSystem {
 public:
  FixtureSystem();
  ~FixtureSystem();
  FixtureSystem(const FixtureSystem&) = delete;
  FixtureSystem& operator=(const FixtureSystem&) = delete;

  // Adds a volume and mounts it: answers its mount point (an empty folder).
  QString AddVolume(const QString& label, const VolumeSpec& volume = {});
  // A second mount of an existing volume's folder (a bind mount of its whole file system).
  void BindMount(const QString& mountPoint, const QString& otherPlace);
  // Unmounts: drops the volume's lines from the mount table (its folder stays).
  void RemoveVolume(const QString& mountPoint);
  // Unmounts and takes the device out of sysfs: the stick is no longer attached at all.
  void PullOut(const QString& mountPoint);
  // Adds a raw mount-table line, for mounts that are not drives (loop, tmpfs, network, ...).
  void AddRawLine(const QString& line);
  // The letter the fixture's drive table (or `drives`) gives the drive now, or a null QChar.
  QChar LetterOf(const QString& mountPoint) const { return LetterOf(mountPoint, Drives()); }
  static QChar LetterOf(const QString& mountPoint, platform::DriveTable& drives);
  // The fixture's own drive table over its mount table and sysfs tree.
  platform::DriveTable& Drives() const { return *drives_; }

  QString MountInfoPath() const { return dir_.path() + QStringLiteral("/mountinfo"); }
  QString SysfsRoot() const { return dir_.path() + QStringLiteral("/sys"); }
  QString Path() const { return dir_.path(); }

 private:
  struct Line {
    QString mountPoint;
    QString text;
  };
  void WriteTable();
  // The device folder of the volume's partition (or whole disk) in the fake sysfs.
  QString AddScsiDevice(int disk, const VolumeSpec& volume);
  QString AddMmcDevice(int disk, const VolumeSpec& volume);

  QTemporaryDir dir_;
  std::unique_ptr<platform::DriveTable> drives_;
  std::vector<Line> lines_;
  int nextDisk_ = 0;
  int nextMountId_ = 100;
};

// Makes a file or a folder immutable for as long as it lives (the file system's immutable flag, as
// chattr +i sets it): it can't be changed, renamed or deleted, nor can anything in a folder, not
// even by root. IsSet() is false where the file system or the user can't do it.
class Immutable {
 public:
  explicit Immutable(const QString& path);
  ~Immutable();
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool IsSet() const { return set_; }

 private:
  int fd_;
  bool set_ = false;
};

// Writes a file, creating its folders; true on success.
bool WriteFile(const QString& path, const QByteArray& content);
// Marks a file hidden (and archive) the way Samba does on file systems without DOS attributes.
bool SetHidden(const QString& path, bool hidden = true);

}  // namespace pylondex::testing
