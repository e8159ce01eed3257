/*
 * Checks the parser for kernel mountinfo text and the file reader built on it. ParseMountInfo
 * turns each well-formed line into a MountEntry with its device numbers, root, mount point, file
 * system type and source. Octal escapes are undone, and lines lacking the "-" separator, a numeric
 * device number or an absolute mount point are dropped. An unreadable file gives an empty list.
 */
#include <gtest/gtest.h>

#include "platform/drives/mount_table.h"

namespace pylondex::platform {
namespace {

// The optional fields "shared:1 master:2" before the "-" must be skipped, and the octal escapes
// \040 and \134 become a space and a backslash.
TEST(MountTable, ParsesFieldsAndUndoesEscapes) {
  const QByteArray text =
      "36 35 8:17 / /media/user/MY\\040STICK rw,nosuid shared:1 master:2 - vfat /dev/sdb1 rw,uid=1000\n"
      "37 35 0:45 /sub /mnt/back\\134slash rw - btrfs /dev/sda2 rw\n";
  const std::vector<MountEntry> entries = ParseMountInfo(text);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].major, 8u);
  EXPECT_EQ(entries[0].minor, 17u);
  EXPECT_EQ(entries[0].root, QStringLiteral("/"));
  EXPECT_EQ(entries[0].mountPoint, QStringLiteral("/media/user/MY STICK"));
  EXPECT_EQ(entries[0].fsType, QStringLiteral("vfat"));
  EXPECT_EQ(entries[0].source, QStringLiteral("/dev/sdb1"));
  EXPECT_EQ(entries[1].root, QStringLiteral("/sub"));
  EXPECT_EQ(entries[1].mountPoint, QStringLiteral("/mnt/back\\slash"));
}

// Of the six lines only the last is valid; it must still be read although no line end follows it.
TEST(MountTable, SkipsMalformedLines) {
  const QByteArray text =
      "garbage\n"
      "36 35 8:17 / /media/a rw\n"                   // no separator
      "36 35 x:y / /media/b rw - vfat /dev/sdb1 rw\n"  // bad device number
      "36 35 8:1 / relative rw - vfat /dev/sdb1 rw\n"  // mount point not absolute
      "\n"
      "40 35 8:33 / /media/c rw - ext4 /dev/sdc1 rw";  // no final line end
  const std::vector<MountEntry> entries = ParseMountInfo(text);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].mountPoint, QStringLiteral("/media/c"));
}

// A path that cannot be opened gives an empty list.
TEST(MountTable, UnreadableFileGivesNothing) {
  EXPECT_TRUE(ReadMountTable(QStringLiteral("/nonexistent/mountinfo")).empty());
}

}  // namespace
}  // namespace pylondex::platform
