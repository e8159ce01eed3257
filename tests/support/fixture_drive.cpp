/*
 * Builds a fake Linux system for drive tests in a temporary folder. It holds a mountinfo file and
 * a sysfs tree, whose paths are published through PYLONDEX_MOUNTINFO and PYLONDEX_SYSFS and handed
 * to a DriveTable of the fixture's own. Adding a volume creates its device folders and a
 * /dev/block link in sysfs, makes an empty mount-point folder and adds a mountinfo line. Every
 * change rewrites the whole table from lines_. Immutable and SetHidden set file attributes for the
 * tests.
 */
#include "tests/support/fixture_drive.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <sys/xattr.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/drives/drive_table.h"
#include "platform/files/native_path.h"
#include "tests/support/file_bytes.h"

namespace pylondex::testing {

namespace {

// The octal escapes mountinfo uses for space, tab and backslash, so a mount point keeps to one
// field: "/a b" becomes "/a\040b".
QString Escape(const QString& path) {
  QString out;
  for (const QChar c : path) {
    if (c == QLatin1Char(' ')) out += QStringLiteral("\\040");
    else if (c == QLatin1Char('\t')) out += QStringLiteral("\\011");
    else if (c == QLatin1Char('\\')) out += QStringLiteral("\\134");
    else out += c;
  }
  return out;
}

}  // namespace

FixtureSystem::FixtureSystem() {
  QDir().mkpath(SysfsRoot() + QStringLiteral("/dev/block"));
  // The table is written before the variables and the DriveTable, so the file exists by the time
  // anything reads it.
  WriteTable();
  qputenv("PYLONDEX_MOUNTINFO", MountInfoPath().toUtf8());
  qputenv("PYLONDEX_SYSFS", SysfsRoot().toUtf8());
  drives_ = std::make_unique<platform::DriveTable>(MountInfoPath(), SysfsRoot());
}

FixtureSystem::~FixtureSystem() {
  qunsetenv("PYLONDEX_MOUNTINFO");
  qunsetenv("PYLONDEX_SYSFS");
}

QString FixtureSystem::AddVolume(const QString& label, const VolumeSpec& volume) {
  const int disk = nextDisk_++;
  // Minor 16*(disk+1)+1 is partition 1 in the disk's block of 16 minors: disk 0 gives 17, disk 1
  // gives 33. Major 8 is the SCSI disk major and 179 the mmc one.
  const unsigned minor = static_cast<unsigned>(16 * (disk + 1) + 1);
  const QString deviceDir = volume.mmcDevice.isEmpty() ? AddScsiDevice(disk, volume) : AddMmcDevice(disk, volume);
  const unsigned major = volume.mmcDevice.isEmpty() ? 8 : 179;
  const QString partName = QFileInfo(deviceDir).fileName();
  const QString link = SysfsRoot() + QStringLiteral("/dev/block/%1:%2").arg(major).arg(minor);
  // As in /sys/dev/block, the link is named major:minor and points, by a relative path, at the
  // partition's device folder.
  QFile::link(QDir(SysfsRoot() + QStringLiteral("/dev/block")).relativeFilePath(deviceDir), link);

  const QString mountPoint = dir_.path() + QStringLiteral("/media/") + label;
  QDir().mkpath(mountPoint);
  // Fields: mount id (counting from 100), parent id 27 (the root line's), major:minor, root,
  // escaped mount point, options, '-', file system type, source device and super options.
  lines_.push_back({mountPoint, QStringLiteral("%1 27 %2:%3 / %4 rw,relatime - %5 /dev/%6 rw")
                                    .arg(nextMountId_++)
                                    .arg(major)
                                    .arg(minor)
                                    .arg(Escape(mountPoint), volume.fsType, partName)});
  WriteTable();
  return mountPoint;
}

QString FixtureSystem::AddScsiDevice(int disk, const VolumeSpec& volume) {
  // Disk 0 is sdb and disk 1 sdc; partition 1 (sdb1) is a subfolder of the disk's folder, as in
  // sysfs.
  const QString diskName = QStringLiteral("sd") + QChar(u'b' + disk);
  // Host and target numbers are disk+1, so each disk hangs below its own USB port or ATA link.
  const QString bus = volume.usb ? QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1/1-%1/1-%1:1.0/host%1/target%1:0:0/%1:0:0:0")
                                 : QStringLiteral("devices/pci0000:00/0000:00:17.0/ata%1/host%1/target%1:0:0/%1:0:0:0");
  const QString diskDir = SysfsRoot() + QLatin1Char('/') + bus.arg(disk + 1) + QStringLiteral("/block/") + diskName;
  const QString partDir = diskDir + QStringLiteral("/") + diskName + QStringLiteral("1");
  QDir().mkpath(partDir);
  WriteFile(diskDir + QStringLiteral("/removable"), volume.removable ? "1\n" : "0\n");
  WriteFile(partDir + QStringLiteral("/partition"), "1\n");
  return partDir;
}

QString FixtureSystem::AddMmcDevice(int disk, const VolumeSpec& volume) {
  // mmcblkN is the card's disk; mmcblkNpM its partitions, and an eMMC's boot and rpmb areas are disks
  // of their own below it.
  static const QRegularExpression kName(QStringLiteral("^(mmcblk([0-9]+))(p[0-9]+)?"));
  // For "mmcblk0p1" the captures are mmcblk0, 0 and p1; for "mmcblk0boot0" only the first two,
  // since boot0 is not pN.
  const QRegularExpressionMatch name = kName.match(volume.mmcDevice);
  const QString host = volume.usb ? QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1/1-%1/1-%1:1.0/rtsx_usb_sdmmc.%1")
                                  : QStringLiteral("devices/platform/fe320000.mmc%1");
  const QString card = SysfsRoot() + QLatin1Char('/') + host.arg(disk + 1) +
                       QStringLiteral("/mmc_host/mmc%1/mmc%1:0001").arg(name.captured(2));
  const QString diskDir = card + QStringLiteral("/block/") + name.captured(1);
  // The whole card uses the disk folder. A partition or eMMC area gets a subfolder named after it,
  // with removable 0, and only a partition also gets a partition file.
  const QString deviceDir = volume.mmcDevice == name.captured(1) ? diskDir : diskDir + QLatin1Char('/') + volume.mmcDevice;
  QDir().mkpath(deviceDir);
  WriteFile(card + QStringLiteral("/type"), volume.mmcType.toUtf8() + '\n');
  WriteFile(diskDir + QStringLiteral("/removable"), volume.removable ? "1\n" : "0\n");
  // From block/mmcblkN, ../.. is the card folder.
  QFile::link(QStringLiteral("../.."), diskDir + QStringLiteral("/device"));  // the disk's card
  if (deviceDir != diskDir) WriteFile(deviceDir + QStringLiteral("/removable"), "0\n");
  if (name.hasCaptured(3)) WriteFile(deviceDir + QStringLiteral("/partition"), "1\n");
  return deviceDir;
}

void FixtureSystem::BindMount(const QString& mountPoint, const QString& otherPlace) {
  // Iterates over a copy because push_back may reallocate lines_. Only the first line at that
  // mount point is copied, with a fresh id and the new place in field 4, keeping its device.
  for (const Line& line : std::vector<Line>(lines_)) {
    if (line.mountPoint != mountPoint) continue;
    QStringList fields = line.text.split(QLatin1Char(' '));
    fields[0] = QString::number(nextMountId_++);
    fields[4] = Escape(otherPlace);
    QDir().mkpath(otherPlace);
    lines_.push_back({otherPlace, fields.join(QLatin1Char(' '))});
    break;
  }
  WriteTable();
}

void FixtureSystem::PullOut(const QString& mountPoint) {
  for (const Line& line : lines_) {
    // Field 2 is major:minor, so this removes the volume's /dev/block link before its lines go.
    if (line.mountPoint == mountPoint)
      QFile::remove(SysfsRoot() + QStringLiteral("/dev/block/") + line.text.section(QLatin1Char(' '), 2, 2));
  }
  RemoveVolume(mountPoint);
}

void FixtureSystem::RemoveVolume(const QString& mountPoint) {
  const auto device = [&](const Line& line) { return line.text.section(QLatin1Char(' '), 2, 2); };
  QString gone;
  for (const Line& line : lines_) {
    if (line.mountPoint == mountPoint) gone = device(line);
  }
  // Lines on the same device go too, so mounts made by BindMount vanish with their volume; an
  // unknown mount point removes nothing but still rewrites the table.
  std::erase_if(lines_, [&](const Line& line) { return line.mountPoint == mountPoint || (!gone.isEmpty() && device(line) == gone); });
  WriteTable();
}

void FixtureSystem::AddRawLine(const QString& line) {
  // With no mount point, RemoveVolume reaches such a line only through a shared major:minor.
  lines_.push_back({QString(), line});
  WriteTable();
}

QChar FixtureSystem::LetterOf(const QString& mountPoint, platform::DriveTable& drives) {
  drives.Refresh();
  for (const platform::Drive& drive : drives.Drives()) {
    // An exact string match of the drive's root against the mount point, after Refresh has read
    // the table again.
    if (drive.root == mountPoint) return drive.letter;
  }
  return {};
}

void FixtureSystem::WriteTable() {
  // The fixed root line has id 27, the parent id each volume line names.
  QByteArray text = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n";
  for (const Line& line : lines_) text += line.text.toUtf8() + '\n';
  // Replaced in one step, as a watcher of the file would see a real change.
  const QString temp = MountInfoPath() + QStringLiteral(".new");
  WriteFile(temp, text);
  ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(MountInfoPath()).constData());
}

// Opened read-only, so folders work as well as files; the descriptor stays open for clearing the
// flag later.
Immutable::Immutable(const QString& path) : fd_(::open(platform::NativePath(path).constData(), O_RDONLY | O_NONBLOCK)) {
  int flags = 0;
  if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
  flags |= FS_IMMUTABLE_FL;
  // Reads the flags, adds the bit and writes them back, so other inode flags stay as they were;
  // set_ is true only when the kernel accepted it.
  set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
}

Immutable::~Immutable() {
  int flags = 0;
  // Clears only the immutable bit, and only when this object set it.
  if (set_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
  }
  if (fd_ >= 0) ::close(fd_);
}

bool WriteFile(const QString& path, const QByteArray& content) { return WriteBytes(path, content); }

bool SetHidden(const QString& path, bool hidden) {
  // lsetxattr acts on a link itself, not its target; with hidden false the attribute is rewritten
  // to the other value rather than removed.
  const QByteArray value = hidden ? "0x22" : "0x20";
  return ::lsetxattr(platform::NativePath(path).constData(), "user.DOSATTRIB", value.constData(),
                     static_cast<size_t>(value.size()), 0) == 0;
}

}  // namespace pylondex::testing
