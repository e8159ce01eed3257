#pragma once
// Drive letters on a system without them. Each mounted volume of a local block device gets a letter
// for as long as it stays mounted; the letter is the drive's identity in the program and its root is
// the mount point. A volume mounted at several places (bind mounts) is one drive.
#include <QChar>
#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/drives/block_devices.h"

namespace pylondex::platform {

// The values of the drive types, as the rest of the program knows them.
enum class DriveType : int { Unknown = 0, NoRootDir = 1, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5, RamDisk = 6 };

struct Drive {
  QChar letter;
  QString root;  // the mount point
  DriveType type = DriveType::Unknown;
  bool usb = false;
  unsigned major = 0;
  unsigned minor = 0;
};

class DriveTable {
 public:
  DriveTable(QString mountInfoPath, QString sysfsRoot);

  // Reads the mount table again: volumes still mounted keep their letters, volumes gone free
  // theirs, new volumes get free letters (USB volumes first in line) and are noted as arrivals.
  void Refresh();
  // Bit 0 is 'A'. Refreshes first.
  quint32 LogicalDrives();
  // Refreshes first; a letter without a volume answers NoRootDir.
  DriveType TypeOf(QChar letter);
  // The bus test: true when the letter's disk hangs below a USB controller.
  bool IsUsbBus(QChar letter) const;
  // The mount point of the letter, or empty. Does not refresh.
  QString RootOf(QChar letter) const;
  std::vector<Drive> Drives() const;
  // The letters that arrived since the last call, as a unit mask; clears them.
  quint32 TakeArrivals();

  QString MountInfoPath() const { return mountInfoPath_; }

 private:
  struct Key {
    unsigned major, minor;
    auto operator<=>(const Key&) const = default;
  };
  void RefreshLocked();
  std::optional<QChar> FreeLetterLocked() const;

  QString mountInfoPath_;
  QString sysfsRoot_;
  mutable std::mutex mutex_;
  std::map<Key, Drive> drives_;
  std::map<QString, VolumeClass> classes_;  // by "major:minor source fstype", for the mounts seen last time
  quint32 arrivals_ = 0;
};

}  // namespace pylondex::platform
