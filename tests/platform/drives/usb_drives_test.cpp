/*
 * Checks which drive letters count as USB drives: the listing of present volumes, the platform
 * kind taken from a report and how it narrows that listing, the letters taken from an arrival unit
 * mask, and how a saved letter list is kept by merge and prune. Each test gets a new FixtureSystem
 * from the fixture, adds volumes to it and reads their letters back through LetterOf. Expected
 * strings are therefore built from the letters actually given, not from fixed ones. Here letters
 * go out from C upward in the order volumes are added, then B and A, and a freed letter goes to
 * the next volume.
 */
#include <gtest/gtest.h>

#include "platform/drives/drive_table.h"
#include "platform/drives/usb_drives.h"
#include "platform/platform_report.h"
#include "tests/support/fixture_drive.h"

namespace pylondex {
namespace {

using testing::FixtureSystem;
using testing::VolumeSpec;

// On USB and removable: the plain stick, listed on every platform kind the tests use.
const VolumeSpec kStick{true, true};
// On USB but fixed: listed by the bus test, and dropped under the report the older consumer family
// test passes.
const VolumeSpec kUsbDisk{true, false};
// Neither on USB nor removable, and ext4: the kind of volume no listing or mask may ever give.
const VolumeSpec kInternal{false, false, QStringLiteral("ext4")};
const VolumeSpec kCardReader{false, true};  // removable, not on USB
// An SD card in a built-in reader: its mmc disk reports removable 0.
const VolumeSpec kSdCard{false, false, QStringLiteral("vfat"), QStringLiteral("mmcblk0p1")};

// Unit mask bit of a letter, counted from A at bit 0: 'D' gives 1u << 3, which is 0x8, the kD of
// the watch test.
quint32 Bit(QChar letter) { return 1u << (letter.unicode() - u'A'); }

// gtest builds a new fixture for each test, so every test starts from an empty FixtureSystem with
// no volumes and no letters taken.
class UsbDrives : public ::testing::Test {
 protected:
  FixtureSystem system_;
};

// The stick, the USB disk, the card reader and the SD card are listed; the internal ext4 volume is
// not, though it sits between them in letter order.
TEST_F(UsbDrives, EnumerationListsRemovablesAndUsbDisksOnly) {
  const QChar stick = system_.LetterOf(system_.AddVolume(QStringLiteral("STICK"), kStick));
  const QChar usbDisk = system_.LetterOf(system_.AddVolume(QStringLiteral("USBDISK"), kUsbDisk));
  system_.LetterOf(system_.AddVolume(QStringLiteral("DATA"), kInternal));
  const QChar reader = system_.LetterOf(system_.AddVolume(QStringLiteral("CARD"), kCardReader));
  const QChar sdCard = system_.LetterOf(system_.AddVolume(QStringLiteral("SDCARD"), kSdCard));
  // The list comes back in letter order, which here is also the order the volumes were added in.
  EXPECT_EQ(EnumerateUsbDrives(system_.Drives()), QString(stick) + usbDisk + reader + sdCard);
}

// Four reports, each with the kind it must give; the last differs from the first only in its
// leading flag, and that alone takes the kind from 1 to 0.
TEST_F(UsbDrives, PlatformKindFollowsTheReport) {
  struct Case {
    platform::PlatformReport report;
    int kind;
  } cases[] = {{{true, 2, 10, 0}, 1}, {{true, 1, 4, 10}, 2}, {{true, 0, 3, 1}, 0}, {{false, 2, 10, 0}, 0}};
  for (const Case& c : cases) {
    // On failure the message names the report's platformId, so the failing case can be told apart.
    EXPECT_EQ(PlatformKind(c.report), c.kind) << c.report.platformId;
  }
}

// The report given here is the one the table above maps to kind 2: under it the fixed USB disk
// drops out and only the stick stays.
TEST_F(UsbDrives, OlderConsumerFamilyNeverListsFixedDisks) {
  const QChar stick = system_.LetterOf(system_.AddVolume(QStringLiteral("STICK"), kStick));
  system_.LetterOf(system_.AddVolume(QStringLiteral("USBDISK"), kUsbDisk));
  EXPECT_EQ(EnumerateUsbDrives(system_.Drives(), {true, 1, 4, 10}), QString(stick));
  // No report: the bus test is made.
  EXPECT_EQ(EnumerateUsbDrives(system_.Drives(), {false, 0, 0, 0}).size(), 2);
  // Both the report with its leading flag false and the default one list the stick and the USB
  // disk, so the size is 2 each time.
  EXPECT_EQ(EnumerateUsbDrives(system_.Drives()).size(), 2);  // the system's own report: the NT family
}

// A is never listed, even for a removable volume that isn't on USB, while B is.
TEST_F(UsbDrives, RemovableDriveAIsNeverListedButBIs) {
  // 24 internal disks take C..Z; the next two volumes get B and then A.
  for (int i = 0; i < 24; ++i) system_.AddVolume(QStringLiteral("DISK%1").arg(i), kInternal);
  system_.Drives().Refresh();
  const QChar b = system_.LetterOf(system_.AddVolume(QStringLiteral("FLOPPY1"), kCardReader));
  const QChar a = system_.LetterOf(system_.AddVolume(QStringLiteral("FLOPPY2"), kCardReader));
  ASSERT_EQ(b, QLatin1Char('B'));
  ASSERT_EQ(a, QLatin1Char('A'));
  // Only B, though both FLOPPY volumes are built alike.
  EXPECT_EQ(EnumerateUsbDrives(system_.Drives()), QStringLiteral("B"));
  EXPECT_EQ(LettersFromUnitMask(system_.Drives(), Bit(a) | Bit(b)), QStringLiteral("AB"));  // arrivals have no such exception
}

// Only letters whose volume is a USB drive come back, in ascending letter order, whatever other
// bits the mask carries.
TEST_F(UsbDrives, UnitMaskGivesTheUsbDriveLettersInOrder) {
  const QChar stick = system_.LetterOf(system_.AddVolume(QStringLiteral("STICK"), kStick));
  const QChar data = system_.LetterOf(system_.AddVolume(QStringLiteral("DATA"), kInternal));
  const QChar usbDisk = system_.LetterOf(system_.AddVolume(QStringLiteral("USBDISK"), kUsbDisk));
  const QChar reader = system_.LetterOf(system_.AddVolume(QStringLiteral("CARD"), kCardReader));
  // An internal disk mounted after start (a dual-boot user's Windows partition) is no USB drive;
  // a letter without a volume (an optical drive never gets one) adds nothing.
  EXPECT_EQ(LettersFromUnitMask(system_.Drives(), Bit(stick) | Bit(data) | Bit(QLatin1Char('Y'))), QString(stick));
  // A mask holding only an internal disk's bit gives an empty string, not an error.
  EXPECT_EQ(LettersFromUnitMask(system_.Drives(), Bit(data)), QString());
  EXPECT_EQ(LettersFromUnitMask(system_.Drives(), 0), QString());
  // All 32 bits set: every letter A..Z is asked, bits 26 to 31 name no letter, and the three USB
  // volumes come back in letter order with the internal one left out.
  EXPECT_EQ(LettersFromUnitMask(system_.Drives(), 0xFFFFFFFFu), QString(stick) + usbDisk + reader);
}

// A list can hold a letter whose volume left and whose letter was then given to an internal disk;
// a prune must check what the letter is now, not only whether a drive holds it.
TEST_F(UsbDrives, PruneDropsALetterNowGivenToAnInternalDisk) {
  const QString stickMount = system_.AddVolume(QStringLiteral("STICK"), kStick);
  const QChar stick = system_.LetterOf(stickMount);
  QString list(stick);
  system_.RemoveVolume(stickMount);
  system_.Drives().Refresh();
  const QChar data = system_.LetterOf(system_.AddVolume(QStringLiteral("DATA"), kInternal));
  ASSERT_EQ(data, stick);  // the freed letter goes to the internal disk
  // The list held only the stick's letter, so the prune leaves it empty.
  PruneUsbDriveList(system_.Drives(), list);
  EXPECT_EQ(list, QString());
}

// Three sticks take three letters in a row; the test then merges into and prunes lists made from
// them.
TEST_F(UsbDrives, MergeAndPruneKeepTheListTrue) {
  const QString eMount = system_.AddVolume(QStringLiteral("E"), kStick);
  const QString fMount = system_.AddVolume(QStringLiteral("F"), kStick);
  const QString gMount = system_.AddVolume(QStringLiteral("G"), kStick);
  const QChar e = system_.LetterOf(eMount);
  const QChar f = system_.LetterOf(fMount);
  const QChar g = system_.LetterOf(gMount);

  QString list = QString(e) + f;
  // Merging a letter the list already holds adds no second copy and keeps the order.
  MergeIntoUsbDriveList(system_.Drives(), list, QString(e));
  EXPECT_EQ(list, QString(e) + f);

  system_.RemoveVolume(fMount);
  QString stale = QString(e) + f;
  // After F is gone, a merge of nothing leaves the list exactly as it was, stale letter included.
  MergeIntoUsbDriveList(system_.Drives(), stale, QString());
  EXPECT_EQ(stale, QString(e) + f);  // nothing to merge: not even pruned

  // A merge with something to add also drops the gone F, so E stays and G is appended after it.
  MergeIntoUsbDriveList(system_.Drives(), list, QString(g));
  EXPECT_EQ(list, QString(e) + g);

  QString emptied;
  // Into an empty list the merged letters keep the order they were given in, G before E, not
  // letter order.
  MergeIntoUsbDriveList(system_.Drives(), emptied, QString(g) + e);
  EXPECT_EQ(emptied, QString(g) + e);

  system_.RemoveVolume(eMount);
  system_.RemoveVolume(gMount);
  // With E and G gone too, every letter left is stale and the prune empties the list.
  PruneUsbDriveList(system_.Drives(), list);
  EXPECT_EQ(list, QString());
}

// A UsbDriveList is bound to one drive table at construction and prunes against that table.
TEST_F(UsbDrives, TheListPrunesAgainstItsOwnDriveTable) {
  const QChar stick = system_.LetterOf(system_.AddVolume(QStringLiteral("STICK"), kStick));
  UsbDriveList list(system_.Drives());
  list.Replace(QStringLiteral("Q"));  // a letter with no drive: gone after a prune
  // Copy gives the stored text as it is, with no prune, so the letter with no drive is still
  // there.
  EXPECT_EQ(list.Copy(), QStringLiteral("Q"));
  list.Merge(QString(stick));
  // The pruned copy drops Q, which has no drive, and keeps the stick's letter.
  EXPECT_EQ(list.PrunedCopy(), QString(stick));
}

}  // namespace
}  // namespace pylondex
