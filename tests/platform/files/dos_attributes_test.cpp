// Where the DOS attributes are asked for on each file system, and the fall-back when the file system's
// own call isn't answered (as on this machine's ext4, which answers neither the FAT ioctl nor
// "system.ntfs_attrib", only Samba's "user.DOSATTRIB").
#include "platform/files/dos_attributes.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/files/native_path.h"
#include "tests/support/fixture_drive.h"

namespace pylondex::platform {
namespace {

using Store = DosAttributeStore;

constexpr long kVfat = 0x4d44;
constexpr long kExfat = 0x2011BAB0;
constexpr long kNtfs3 = 0x7366746e;
constexpr long kFuse = 0x65735546;  // fuseblk: ntfs-3g, or any other FUSE file system
constexpr long kExt4 = 0xEF53;

struct StoreCase {
  const char* name;
  long magic;
  std::vector<Store> stores;
};

void PrintTo(const StoreCase& store, std::ostream* out) { *out << store.name; }

class DosAttributeStoresTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(DosAttributeStoresTest, AreAskedInOrder) {
  const std::span<const Store> stores = DosAttributeStoresFor(GetParam().magic);
  EXPECT_EQ(std::vector<Store>(stores.begin(), stores.end()), GetParam().stores);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, DosAttributeStoresTest,
                         ::testing::Values(StoreCase{"Vfat", kVfat, {Store::FatIoctl}},
                                           StoreCase{"Exfat", kExfat, {Store::FatIoctl}},
                                           StoreCase{"Ntfs3", kNtfs3, {Store::NtfsXattr}},
                                           StoreCase{"Fuse", kFuse, {Store::NtfsXattr, Store::SambaXattr}},
                                           StoreCase{"Ext4", kExt4, {Store::SambaXattr}},
                                           StoreCase{"Unknown", 0, {Store::SambaXattr}}),
                         [](const ::testing::TestParamInfo<StoreCase>& store) { return std::string(store.param.name); });

class DosAttributesTest : public ::testing::Test {
 protected:
  DosAttributesTest() { EXPECT_TRUE(testing::WriteFile(dir_.filePath(QStringLiteral("worm.exe")), "MZ")); }
  QByteArray File() const { return NativePath(dir_.filePath(QStringLiteral("worm.exe"))); }
  // Writes go through a descriptor of the file, as every change of a file on a drive does.
  bool Write(quint32 attributes, long magic) const {
    const int fd = ::open(File().constData(), O_RDONLY | O_CLOEXEC);
    const bool written = fd >= 0 && WriteDosAttributesOf(fd, attributes, magic);
    if (fd >= 0) ::close(fd);
    return written;
  }
  QByteArray SambaText() const {
    char text[32] = {};
    const ssize_t size = ::lgetxattr(File().constData(), "user.DOSATTRIB", text, sizeof text);
    return size > 0 ? QByteArray(text, size) : QByteArray();
  }
  QTemporaryDir dir_;
};

TEST_F(DosAttributesTest, OnFuseSambasTextIsTheFallBack) {
  ASSERT_EQ(FileSystemMagic(File()), kExt4) << "the fall-back needs a file system with user attributes";
  EXPECT_FALSE(ReadDosAttributes(File(), kFuse).has_value());  // the leading-dot rule then decides

  ASSERT_TRUE(Write(0x26, kFuse));
  EXPECT_EQ(SambaText(), QByteArray("0x26"));
  EXPECT_EQ(ReadDosAttributes(File(), kFuse), 0x26u);
  ASSERT_TRUE(Write(0x20, kFuse));
  EXPECT_EQ(ReadDosAttributes(File(), kFuse), 0x20u);
}

TEST_F(DosAttributesTest, WhereTheFileSystemsOwnCallIsNotAnsweredNothingIsReadOrWritten) {
  ASSERT_TRUE(testing::SetHidden(QString::fromUtf8(File())));
  for (const long magic : {kVfat, kExfat, kNtfs3}) {
    EXPECT_FALSE(ReadDosAttributes(File(), magic).has_value()) << std::hex << magic;
    EXPECT_FALSE(Write(0, magic)) << std::hex << magic;
  }
  EXPECT_EQ(SambaText(), QByteArray("0x22"));  // Samba's text is no store of these file systems
}

TEST_F(DosAttributesTest, OnlyTheDosBitsAreStoredAndTheFileSystemsOwnBitsAreKept) {
  // Samba's text holds read-only, hidden, system and archive, never the other bits asked for.
  ASSERT_TRUE(Write(0x10 | 0x80 | 0x800 | 0x2, kExt4));
  EXPECT_EQ(SambaText(), QByteArray("0x2"));

  // The file system's own word (under a user name here, where no NTFS keeps one): setting hidden
  // keeps its bits other than the DOS ones.
  struct NameForTest {
    NameForTest() { SetNtfsAttributeNameForTesting("user.ntfs_attrib"); }
    ~NameForTest() { SetNtfsAttributeNameForTesting({}); }
  } name;
  const quint32 word = 0x2000 | 0x800 | 0x21;  // not indexed, compressed, archive, read-only
  ASSERT_EQ(::lsetxattr(File().constData(), "user.ntfs_attrib", &word, sizeof word, 0), 0);
  ASSERT_TRUE(Write(0x22, kNtfs3));
  EXPECT_EQ(ReadDosAttributes(File(), kNtfs3), 0x2000u | 0x800u | 0x22u);
}

// Read through the folder's descriptor, the entry's own attributes come back as by its path; a link
// is not read through, and a name that is no single entry of the folder reads nothing.
TEST_F(DosAttributesTest, ReadThroughTheFolderAsByPath) {
  ASSERT_TRUE(Write(0x26, kExt4));
  const QString outside = dir_.filePath(QStringLiteral("sub/victim.exe"));
  ASSERT_TRUE(testing::WriteFile(outside, "MZ"));
  ASSERT_TRUE(testing::SetHidden(outside));
  ASSERT_EQ(::symlink("sub/victim.exe", NativePath(dir_.filePath(QStringLiteral("link.exe"))).constData()), 0);
  const int folder = ::open(NativePath(dir_.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);

  struct Case {
    int fd;
    std::string_view name;
    std::optional<quint32> expected;
  };
  const Case cases[] = {
      {folder, "worm.exe", 0x26u},
      {folder, "link.exe", std::nullopt},        // the link itself holds no attributes
      {folder, "sub/victim.exe", std::nullopt},  // not an entry of this folder
      {folder, std::string_view("worm.exe\0x", 10), std::nullopt},
      {folder, "", std::nullopt},
      {folder, "missing.exe", std::nullopt},
      {-1, "worm.exe", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadDosAttributesAt(c.fd, c.name, kExt4), c.expected) << c.name;
  // The FAT call opens the entry through the folder: this file system doesn't answer it.
  EXPECT_EQ(ReadDosAttributesAt(folder, "worm.exe", kVfat), std::nullopt);
  ::close(folder);
}

}  // namespace
}  // namespace pylondex::platform
