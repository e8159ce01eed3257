#pragma once
// What sysfs says about the block device behind a mounted file system.
#include <QString>

#include "platform/drives/mount_table.h"

namespace pylondex::platform {

enum class VolumeKind { NotADrive, Removable, Fixed };

struct VolumeClass {
  VolumeKind kind = VolumeKind::NotADrive;
  bool usb = false;  // the disk hangs below a USB controller
};

// Removable: the disk's removable flag, or a card in a reader (an mmc disk that is no embedded eMMC).
// Loop, RAM, zram, optical and network block devices, an eMMC's boot and rpmb areas, and file systems
// that are not on a local block device (network, pseudo, FUSE other than fuseblk), are never drives.
VolumeClass ClassifyVolume(const QString& sysfsRoot, const MountEntry& entry);

// True when any block device the kernel knows (mounted or not) hangs below a USB controller: USB
// storage is attached. Read from sysfs alone, so it holds whatever the desktop has mounted.
bool UsbStorageAttached(const QString& sysfsRoot);

}  // namespace pylondex::platform
