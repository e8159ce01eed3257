/*
 * Checks the drive-letter table that FixtureSystem builds from volumes, raw mount lines and sysfs
 * entries under a temporary root. Tests add volumes, ask LetterOf for the letter each one
 * received, and then check DriveTable's type, bus, root and LogicalDrives bit mask for that
 * letter. Letters start at C, stay with a volume while it is mounted and are reused once it is
 * removed. Refresh followed by TakeArrivals reports each new letter once. When there are more
 * volumes than letters, USB volumes are given letters first.
 */
#include <gtest/gtest.h>

#include "platform/drives/drive_table.h"
#include "tests/support/fixture_drive.h"

namespace pylondex::platform {
namespace {

using testing::FixtureSystem;
using testing::VolumeSpec;

// Maps a drive letter to its bit in the mask: 'A' is bit 0, so 'C' gives 1u << 2 = 4 and 'Z' gives
// bit 25.
quint32 Bit(QChar letter) { return 1u << (letter.unicode() - u'A'); }

// The default volume is a removable USB stick; "USBDISK" is on USB but fixed, and the ext4 volume
// is fixed and not on USB, so bus and type are checked independently.
TEST(DriveTable, UsbStickGetsALetterWithItsTypeAndBus) {
  FixtureSystem system;
  const QString stick = system.AddVolume(QStringLiteral("STICK"));
  const QString disk = system.AddVolume(QStringLiteral("USBDISK"), VolumeSpec{true, false});
  const QString internal = system.AddVolume(QStringLiteral("DATA"), VolumeSpec{false, false, QStringLiteral("ext4")});
  DriveTable& drives = system.Drives();

  const QChar s = system.LetterOf(stick);
  const QChar d = system.LetterOf(disk);
  const QChar i = system.LetterOf(internal);
  ASSERT_FALSE(s.isNull());
  ASSERT_FALSE(d.isNull());
  ASSERT_FALSE(i.isNull());
  EXPECT_EQ(drives.TypeOf(s), DriveType::Removable);
  EXPECT_EQ(drives.TypeOf(d), DriveType::Fixed);
  EXPECT_EQ(drives.TypeOf(i), DriveType::Fixed);
  EXPECT_TRUE(drives.IsUsbBus(s));
  EXPECT_TRUE(drives.IsUsbBus(d));
  EXPECT_FALSE(drives.IsUsbBus(i));
  EXPECT_EQ(drives.RootOf(s), stick);
  // The fixture's root file system (a virtual disk without sysfs entry) is no drive.
  EXPECT_EQ(drives.LogicalDrives(), Bit(s) | Bit(d) | Bit(i));
}

// One MMC row: its label, the volume to add, and the expected type and USB answer.
struct CardCase {
  const char* name;
  VolumeSpec volume;
  DriveType type;  // NoRootDir: the volume gets no letter
  bool usb;
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const CardCase& card, std::ostream* out) { *out << card.name; }

// Builds a volume on an MMC device with the given device name and card type; the first VolumeSpec
// field is the usb flag, and SD is the default card type.
VolumeSpec Card(const char* device, bool usb = false, const char* type = "SD") {
  VolumeSpec volume{usb, false};
  volume.mmcDevice = QLatin1String(device);
  volume.mmcType = QLatin1String(type);
  return volume;
}

class MmcCardTest : public ::testing::TestWithParam<CardCase> {};

// A card in a reader is removable whatever its disk's removable flag says; an embedded eMMC is a
// fixed disk, and its boot and rpmb areas hold no file system of the user's.
TEST_P(MmcCardTest, IsClassifiedByWhatItIs) {
  FixtureSystem system;
  const QString root = system.AddVolume(QStringLiteral("CARD"), GetParam().volume);
  DriveTable& drives = system.Drives();
  const QChar letter = system.LetterOf(root);
  // These rows expect no letter at all, and because the card is the only volume the mask must then
  // be zero.
  if (GetParam().type == DriveType::NoRootDir) {
    EXPECT_TRUE(letter.isNull());
    EXPECT_EQ(drives.LogicalDrives(), 0u);
    return;
  }
  ASSERT_FALSE(letter.isNull());
  EXPECT_EQ(drives.TypeOf(letter), GetParam().type);
  EXPECT_EQ(drives.IsUsbBus(letter), GetParam().usb);
}

// The name lambda turns each CardCase's label into the test's name, so results show "EmmcBootArea"
// and the like.
INSTANTIATE_TEST_SUITE_P(
    Cards, MmcCardTest,
    ::testing::Values(CardCase{"SdCardPartition", Card("mmcblk0p1"), DriveType::Removable, false},
                      CardCase{"SdCardWithoutPartitions", Card("mmcblk1"), DriveType::Removable, false},
                      CardCase{"SdCardInUsbReader", Card("mmcblk0p1", true), DriveType::Removable, true},
                      CardCase{"EmbeddedEmmc", Card("mmcblk0p2", false, "MMC"), DriveType::Fixed, false},
                      CardCase{"EmmcBootArea", Card("mmcblk0boot0", false, "MMC"), DriveType::NoRootDir, false},
                      CardCase{"EmmcRpmbArea", Card("mmcblk0rpmb", false, "MMC"), DriveType::NoRootDir, false}),
    [](const ::testing::TestParamInfo<CardCase>& card) { return std::string(card.param.name); });

// Each raw line is a mountinfo record whose device number, file system type and source mark it as
// a loop, RAM, zram, optical, network or pseudo mount.
TEST(DriveTable, MountsThatAreNotDrivesGetNoLetter) {
  FixtureSystem system;
  // Loop devices (snap packages), RAM, zram, optical, network and pseudo file systems.
  const char* lines[] = {
      "50 27 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro",
      "51 27 7:1 / /mnt/image rw - ext4 /dev/loop1 rw",
      "52 27 1:0 / /mnt/ram rw - ext2 /dev/ram0 rw",
      "53 27 252:0 / /mnt/zram rw - ext4 /dev/zram0 rw",
      "54 27 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro",
      "55 27 0:50 / /mnt/share rw - nfs4 server:/export rw",
      "56 27 0:51 / /mnt/win rw - cifs //server/share rw",
      "57 27 0:52 / /tmp rw - tmpfs tmpfs rw",
      "58 27 0:53 / /home/u/remote rw - fuse.sshfs u@host: rw",
  };
  for (const char* line : lines) system.AddRawLine(QString::fromLatin1(line));
  // Give the loop, ram, zram and optical devices sysfs entries, so only their kind rules them out.
  for (const char* name : {"loop1", "ram0", "zram0", "sr0"}) {
    // Give these devices a sysfs "removable" file, then the /dev/block/major:minor links below
    // point at them the way sysfs does, so a missing sysfs entry cannot be why they are skipped.
    testing::WriteFile(system.SysfsRoot() + QStringLiteral("/devices/virtual/block/") + QLatin1String(name) + QStringLiteral("/removable"), "0\n");
  }
  QFile::link(QStringLiteral("../../devices/virtual/block/loop1"), system.SysfsRoot() + QStringLiteral("/dev/block/7:1"));
  QFile::link(QStringLiteral("../../devices/virtual/block/ram0"), system.SysfsRoot() + QStringLiteral("/dev/block/1:0"));
  QFile::link(QStringLiteral("../../devices/virtual/block/zram0"), system.SysfsRoot() + QStringLiteral("/dev/block/252:0"));
  QFile::link(QStringLiteral("../../devices/virtual/block/sr0"), system.SysfsRoot() + QStringLiteral("/dev/block/11:0"));
  // None of the nine mounts may get a letter.
  EXPECT_EQ(system.Drives().LogicalDrives(), 0u);
}

// The same volume mounted again at a second path must get one letter and one table row, not two.
TEST(DriveTable, BindMountsAreOneDrive) {
  FixtureSystem system;
  const QString stick = system.AddVolume(QStringLiteral("STICK"));
  system.BindMount(stick, system.Path() + QStringLiteral("/elsewhere"));
  const quint32 mask = system.Drives().LogicalDrives();
  EXPECT_EQ(mask, Bit(system.LetterOf(stick)));
  EXPECT_EQ(system.Drives().Drives().size(), 1u);
}

// The first two volumes get C and D; once ONE is removed its letter reads NoRootDir, D stays with
// TWO, and THREE takes C again instead of E.
TEST(DriveTable, LetterStaysWhileMountedAndIsFreedAfter) {
  FixtureSystem system;
  const QString first = system.AddVolume(QStringLiteral("ONE"));
  const QString second = system.AddVolume(QStringLiteral("TWO"));
  const QChar one = system.LetterOf(first);
  const QChar two = system.LetterOf(second);
  EXPECT_EQ(one, QLatin1Char('C'));
  EXPECT_EQ(two, QLatin1Char('D'));

  system.RemoveVolume(first);
  EXPECT_EQ(system.Drives().TypeOf(one), DriveType::NoRootDir);
  EXPECT_EQ(system.LetterOf(second), two);  // the other drive keeps its letter

  const QString third = system.AddVolume(QStringLiteral("THREE"));
  EXPECT_EQ(system.LetterOf(third), one);  // the freed letter is free again
}

// The first Refresh and TakeArrivals drain anything already present; after adding the stick only
// its bit is reported, and a further Refresh with no change reports 0.
TEST(DriveTable, ArrivalsAreReportedOnce) {
  FixtureSystem system;
  DriveTable& drives = system.Drives();
  drives.Refresh();
  drives.TakeArrivals();
  const QString stick = system.AddVolume(QStringLiteral("STICK"));
  drives.Refresh();
  const quint32 arrivals = drives.TakeArrivals();
  EXPECT_EQ(arrivals, Bit(system.LetterOf(stick)));
  drives.Refresh();
  EXPECT_EQ(drives.TakeArrivals(), 0u);
}

// 27 internal disks and one stick make 28 volumes for 26 letters; 0x3FFFFFF is (1 << 26) - 1, so
// every letter A to Z is used, the stick still gets one although it was added last, and two
// internal disks get none.
TEST(DriveTable, BeyondTwentySixVolumesUsbComesFirst) {
  FixtureSystem system;
  for (int i = 0; i < 27; ++i) system.AddVolume(QStringLiteral("DISK%1").arg(i), VolumeSpec{false, false, QStringLiteral("ext4")});
  const QString stick = system.AddVolume(QStringLiteral("STICK"));
  // All 28 volumes appear at once: the stick is first in line, two internal disks go without.
  EXPECT_FALSE(system.LetterOf(stick).isNull());
  EXPECT_EQ(system.Drives().Drives().size(), 26u);
  EXPECT_EQ(system.Drives().LogicalDrives(), 0x3FFFFFFu);
}

}  // namespace
}  // namespace pylondex::platform
