#include "platform/drives/block_devices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QRegularExpression>

#include <array>

namespace pylondex::platform {

namespace {

bool IsNonDriveFileSystem(const QString& fsType) {
  static const std::array<const char*, 22> kTypes = {
      "nfs",  "nfs4",   "cifs",      "smb3",  "smbfs", "9p",    "ceph",     "glusterfs",
      "afs",  "davfs",  "ncpfs",     "proc",  "sysfs", "tmpfs", "devtmpfs", "overlay",
      "squashfs", "iso9660", "udf", "autofs", "ramfs", "virtiofs"};
  for (const char* type : kTypes) {
    if (fsType == QLatin1String(type)) return true;
  }
  return fsType.startsWith(QLatin1String("fuse.")) || fsType == QLatin1String("fuse");
}

bool IsNonDriveDevice(const QString& name) {
  static const std::array<const char*, 6> kPrefixes = {"loop", "ram", "zram", "sr", "nbd", "rbd"};
  for (const char* prefix : kPrefixes) {
    if (name.startsWith(QLatin1String(prefix))) return true;
  }
  // An eMMC's boot areas and its replay-protected block are disks of their own, not storage.
  static const QRegularExpression kEmmcArea(QStringLiteral("^mmcblk[0-9]+(boot[0-9]+|rpmb)$"));
  return kEmmcArea.match(name).hasMatch();
}

// The whole disk of a card in a reader: the mmc block driver names its disks mmcblkN, and their
// card's type is "SD" (or "SDcombo"); an embedded eMMC reports "MMC" and is a fixed disk. The
// kernel sets no removable flag on mmc disks, yet a card in a reader is a removable drive.
bool IsCardInReader(const QString& disk) {
  static const QRegularExpression kMmcDisk(QStringLiteral("^mmcblk[0-9]+$"));
  if (!kMmcDisk.match(QFileInfo(disk).fileName()).hasMatch()) return false;
  QFile type(disk + QStringLiteral("/device/type"));
  return !type.open(QIODevice::ReadOnly) || type.read(16).trimmed() != "MMC";
}

// The device's folder in sysfs, with its symbolic links resolved; empty when there is none.
QString DeviceFolder(const QString& sysfsRoot, const MountEntry& entry) {
  const QString byNumber = QStringLiteral("%1/dev/block/%2:%3").arg(sysfsRoot).arg(entry.major).arg(entry.minor);
  QString folder = QFileInfo(byNumber).canonicalFilePath();
  if (folder.isEmpty() && entry.source.startsWith(QLatin1String("/dev/"))) {
    // File systems such as btrfs show an anonymous device number; the source names the device.
    const QString byName = sysfsRoot + QStringLiteral("/class/block/") + QFileInfo(entry.source).fileName();
    folder = QFileInfo(byName).canonicalFilePath();
  }
  return folder;
}

bool HasUsbAncestor(const QString& deviceFolder) {
  static const QRegularExpression kUsbController(QStringLiteral("^usb[0-9]+$"));
  const QStringList parts = deviceFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    if (kUsbController.match(part).hasMatch()) return true;
  }
  return false;
}

// Only the part below the sysfs root counts, so a fixture's own folder names can't look like USB.
bool IsBelowUsb(const QString& sysfsRoot, const QString& deviceFolder) {
  const QString canonicalRoot = QFileInfo(sysfsRoot).canonicalFilePath();
  return HasUsbAncestor(deviceFolder.startsWith(canonicalRoot) ? deviceFolder.mid(canonicalRoot.size()) : deviceFolder);
}

}  // namespace

VolumeClass ClassifyVolume(const QString& sysfsRoot, const MountEntry& entry) {
  VolumeClass result;
  if (IsNonDriveFileSystem(entry.fsType)) return result;
  const QString folder = DeviceFolder(sysfsRoot, entry);
  if (folder.isEmpty()) return result;
  if (IsNonDriveDevice(QFileInfo(folder).fileName())) return result;

  // A partition's disk is its parent folder; the disk carries the removable flag.
  const QString disk = QFile::exists(folder + QStringLiteral("/partition")) ? QFileInfo(folder).path() : folder;
  QFile removableFile(disk + QStringLiteral("/removable"));
  bool removable = IsCardInReader(disk);
  if (!removable && removableFile.open(QIODevice::ReadOnly)) removable = removableFile.read(8).trimmed() == "1";

  result.kind = removable ? VolumeKind::Removable : VolumeKind::Fixed;
  result.usb = IsBelowUsb(sysfsRoot, folder);
  return result;
}

bool UsbStorageAttached(const QString& sysfsRoot) {
  const QDir devices(sysfsRoot + QStringLiteral("/dev/block"));
  for (const QFileInfo& device : devices.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    const QString folder = device.canonicalFilePath();
    if (!folder.isEmpty() && IsBelowUsb(sysfsRoot, folder)) return true;
  }
  return false;
}

}  // namespace pylondex::platform
