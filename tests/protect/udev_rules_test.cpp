/*
 * Tests the udev rules file that mirrors USB storage policy values kept in the machine hive. When
 * the write-protect value is not 0, WriteUsbStorageRules writes the read-only rules, and when the
 * drive-hiding values ask for it, the hidden rule, each after a fixed header; when nothing is
 * locked, it removes the file. Only its own file in the rules folder is touched, and no temporary
 * file is left there. ReloadUdevRules runs udevadm to reload the rules and then to replay change
 * events for block devices, skipping the second step when the first fails.
 */
#include "protect/udev_rules.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/registry/registry.h"
#include "tests/support/fake_udevadm.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_home.h"

namespace pylondex {
namespace {

using platform::Hive;
using platform::RegistryKey;

// Every written file begins with these two comment lines, then the read-only rules, then the
// hidden rule.
constexpr char kHeader[] =
    "# Keldrum Guardian: the USB storage locks of its data-protection page. The program writes this\n"
    "# file when a lock is switched and removes it when both are open; changes made here are lost.\n";
// Two rules: blockdev sets each USB disk or partition read-only, and udisks is told to mount it
// read-only by default.
constexpr char kReadOnly[] =
    R"(ACTION=="add|change", SUBSYSTEM=="block", ENV{DEVTYPE}=="disk|partition", SUBSYSTEMS=="usb", RUN+="/sbin/blockdev --setro $devnode")"
    "\n"
    R"(ACTION=="add|change", SUBSYSTEM=="block", ENV{DEVTYPE}=="disk|partition", SUBSYSTEMS=="usb", ENV{UDISKS_MOUNT_OPTIONS_DEFAULTS}="ro", ENV{UDISKS_MOUNT_OPTIONS_ALLOW}="ro,exec,noexec,nodev,nosuid,atime,noatime,nodiratime,relatime,strictatime,lazytime,sync,dirsync,noload,acl,nosymfollow")"
    "\n";
// Tells udisks to ignore these devices and not mount them automatically.
constexpr char kHidden[] =
    R"(ACTION=="add|change", SUBSYSTEM=="block", ENV{DEVTYPE}=="disk|partition", SUBSYSTEMS=="usb", ENV{UDISKS_IGNORE}="1", ENV{UDISKS_AUTO}="0", ENV{UDISKS_SYSTEM}="1")"
    "\n";

// Creates the policy key in the machine hive, as the program's reader expects, and writes a DWORD
// there.
void WritePolicy(QLatin1String key, QLatin1String value, quint32 data) {
  RegistryKey policy(Hive::LocalMachine);
  ASSERT_TRUE(policy.Create(key));
  ASSERT_TRUE(policy.WriteDword(value, data));
}

struct RulesCase {
  const char* name;
  quint32 writeProtect;
  quint32 noDrives;
  quint32 noViewOnDrive;
  QByteArray text;  // empty: no file
};

void PrintTo(const RulesCase& rules, std::ostream* out) { *out << rules.name; }

class UsbStorageRulesTest : public ::testing::TestWithParam<RulesCase> {
 protected:
  testing::TempHome home_;
};

TEST_P(UsbStorageRulesTest, TheFileFollowsThePolicyValuesInTheHive) {
  // A file of an earlier state is there: it is replaced or removed, never left as it was.
  ASSERT_TRUE(QDir().mkpath(home_.UdevRulesDir()));
  const QString file = UsbStorageRulesFile();
  {
    QFile earlier(file);
    // A leftover file from an earlier state, which every case must replace or remove.
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("# earlier\n");
  }
  // All three values are written in every case, including zeros.
  WritePolicy(kStoragePolicyKey, kWriteProtectValue, GetParam().writeProtect);
  WritePolicy(kExplorerPolicyKey, kNoDrivesValue, GetParam().noDrives);
  WritePolicy(kExplorerPolicyKey, kNoViewOnDriveValue, GetParam().noViewOnDrive);

  // Removing the file counts as success too.
  ASSERT_TRUE(WriteUsbStorageRules());
  EXPECT_EQ(file, home_.UdevRulesDir() + QStringLiteral("/99-pylondex-usb-storage.rules"));
  if (GetParam().text.isEmpty()) {
    EXPECT_FALSE(QFile::exists(file));
  } else {
    EXPECT_EQ(testing::ReadBytes(file), GetParam().text);
  }
  // Nothing else in the folder: no temporary file is left.
  const QStringList left = QDir(home_.UdevRulesDir()).entryList(QDir::Files | QDir::Hidden);
  // QDir::Hidden also lists dot files, so a hidden temporary file would show up here.
  EXPECT_EQ(left, GetParam().text.isEmpty() ? QStringList() : QStringList{QFileInfo(file).fileName()});
}

INSTANTIATE_TEST_SUITE_P(
    Locks, UsbStorageRulesTest,
    ::testing::Values(RulesCase{"NothingLocked", 0, 0, 0, {}},
                      RulesCase{"ReadOnly", 1, 0, 0, QByteArray(kHeader) + kReadOnly},
                      RulesCase{"ReadOnlyAndHidden", 1, 0xFFFFFFF3, 0xFFFFFFF3, QByteArray(kHeader) + kReadOnly + kHidden},
                      RulesCase{"HiddenOnly", 0, 0xFFFFFFF3, 0xFFFFFFF3, QByteArray(kHeader) + kHidden},
                      RulesCase{"HiddenByNoViewOnDriveAlone", 0, 0, 0x4, QByteArray(kHeader) + kHidden},
                      // Any value but 0 errs on the side of the lock.
                      RulesCase{"WriteProtectOtherThanOne", 2, 0, 0, QByteArray(kHeader) + kReadOnly}),
    [](const auto& rulesCase) { return std::string(rulesCase.param.name); });

TEST(UsbStorageRules, MissingPolicyValuesLockNothing) {
  testing::TempHome home;
  // With no policy values at all, the policy read equals a default UsbStoragePolicy, whose rules
  // text is empty.
  EXPECT_EQ(ReadUsbStoragePolicy(), UsbStoragePolicy{});
  EXPECT_TRUE(UsbStorageRulesText(UsbStoragePolicy{}).isEmpty());
  EXPECT_TRUE(WriteUsbStorageRules());
  // Nothing to write, so the rules folder isn't even made.
  EXPECT_FALSE(QDir(home.UdevRulesDir()).exists());
}

TEST(UsbStorageRules, OtherFilesOfTheFolderAreNeverTouched) {
  testing::TempHome home;
  ASSERT_TRUE(QDir().mkpath(home.UdevRulesDir()));
  const QString other = home.UdevRulesDir() + QStringLiteral("/70-other.rules");
  {
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# someone else's\n");
  }
  WritePolicy(kStoragePolicyKey, kWriteProtectValue, 1);
  ASSERT_TRUE(WriteUsbStorageRules());
  WritePolicy(kStoragePolicyKey, kWriteProtectValue, 0);
  // Switching the lock back off removes only the program's file.
  ASSERT_TRUE(WriteUsbStorageRules());
  EXPECT_FALSE(QFile::exists(UsbStorageRulesFile()));
  EXPECT_EQ(testing::ReadBytes(other), QByteArray("# someone else's\n"));
}

TEST(UsbStorageRules, AFolderThatCantBeMadeFails) {
  testing::TempHome home;
  // A plain file is placed where the rules folder's parent would have to be, so the folder can't
  // be made.
  const QString blocker = home.Root() + QStringLiteral("/a-file");
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  testing::ScopedEnvironment environment;
  // The environment variable points the rules folder under the blocking file.
  environment.Set("PYLONDEX_UDEV_RULES_DIR", blocker + QStringLiteral("/rules.d"));
  WritePolicy(kStoragePolicyKey, kWriteProtectValue, 1);
  EXPECT_FALSE(WriteUsbStorageRules());
  // Removing the file from there fails as well: it can't be told that the file is gone.
  WritePolicy(kStoragePolicyKey, kWriteProtectValue, 0);
  EXPECT_FALSE(WriteUsbStorageRules());
}

TEST(UdevReload, ReloadsTheRulesThenReplaysTheBlockDevices) {
  testing::FakeUdevadm udevadm;
  // The fake records each udevadm call, so the order of the two steps can be checked.
  EXPECT_TRUE(ReloadUdevRules());
  EXPECT_EQ(udevadm.Calls(), (QStringList{QStringLiteral("control --reload"),
                                          QStringLiteral("trigger --subsystem-match=block --action=change")}));
}

TEST(UdevReload, WithoutUdevadmNothingRuns) {
  testing::FakeUdevadm udevadm(testing::FakeUdevadm::Kind::Absent);
  EXPECT_FALSE(ReloadUdevRules());
  // With no udevadm found, the call fails before running anything.
  EXPECT_TRUE(udevadm.Calls().isEmpty());
}

TEST(UdevReload, AReloadThatFailsReplaysNothing) {
  testing::FakeUdevadm udevadm(testing::FakeUdevadm::Kind::Failing);
  EXPECT_FALSE(ReloadUdevRules());
  // The reload fails, so the trigger step is never run.
  EXPECT_EQ(udevadm.Calls(), QStringList{QStringLiteral("control --reload")});
}

}  // namespace
}  // namespace pylondex
