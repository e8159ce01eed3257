/*
 * Checks the two storage locks: SetAccessControl and SetDriveLock each write policy values into
 * the machine hive, a lock or unlock setting under names_, and a udev rules file. The
 * IsAccessControlLocked and IsDriveLockLocked queries read the state back, and each test works
 * inside a TempHome. The tests cover how the two locks share WriteProtect and the rules file, and
 * that nothing is written without write rights. They also check that a failed rules write or a
 * failed value write leaves the lock reported unlocked and the rules file as it was.
 */
#include "protect/data_protection.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sqlite3.h>

#include "protect/udev_rules.h"
#include "tests/support/child_process.h"
#include "tests/support/lock_values.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_home.h"

namespace pylondex {
namespace {

// Bit 0 is A, so 0x0C sets bits 2 and 3.
constexpr quint32 kLettersCD = 0x0000000C;  // C: and D: in use

// The first flag says whether the rules text contains "--setro" and the second whether it contains
// "UDISKS_IGNORE"; a file that cannot be opened gives the default-built policy.
UsbStoragePolicy RulesFilePolicy() {
  QFile file(UsbStorageRulesFile());
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray text = file.readAll();
  return {text.contains("--setro"), text.contains("UDISKS_IGNORE")};
}

class DataProtectionTest : public ::testing::Test {
 protected:
  testing::TempHome home_;
  RegistrySettingNames names_;
};

TEST(HiddenDriveMask, IsTheComplementOfTheLettersInUse) {
  // ~0x0000000C = 0xFFFFFFF3: only bits 2 and 3 are cleared.
  EXPECT_EQ(HiddenDriveMask(kLettersCD), 0xFFFFFFF3u);
  // With no letter in use, all 32 bits are set.
  EXPECT_EQ(HiddenDriveMask(0), 0xFFFFFFFFu);
  EXPECT_EQ(HiddenDriveMask(0x03FFFFFF), 0xFC000000u);  // every letter in use: bits 26 to 31 stay set
}

TEST_F(DataProtectionTest, TheAccessControlLocksAndUnlocksTheStorage) {
  ASSERT_TRUE(SetAccessControl(true, names_));
  EXPECT_EQ(testing::WriteProtect(), 1u);
  EXPECT_EQ(testing::Setting(names_.accessValue), QStringLiteral("lock"));
  EXPECT_TRUE(IsAccessControlLocked(names_));
  EXPECT_EQ(RulesFilePolicy(), (UsbStoragePolicy{true, false}));
  EXPECT_EQ(testing::NoDrives(), std::nullopt);  // the drive lock's values stay untouched

  ASSERT_TRUE(SetAccessControl(false, names_));
  EXPECT_EQ(testing::WriteProtect(), 0u);
  EXPECT_EQ(testing::Setting(names_.accessValue), QStringLiteral("unlock"));
  // Unlocking removes the rules file rather than rewriting it.
  EXPECT_FALSE(QFile::exists(UsbStorageRulesFile()));
}

TEST_F(DataProtectionTest, TheDriveLockHidesEveryLetterNotInUse) {
  ASSERT_TRUE(SetDriveLock(true, kLettersCD, names_));
  EXPECT_EQ(testing::NoDrives(), 0xFFFFFFF3u);
  EXPECT_EQ(testing::NoViewOnDrive(), 0xFFFFFFF3u);
  // The drive lock also sets WriteProtect, and its rules carry both markers.
  EXPECT_EQ(testing::WriteProtect(), 1u);
  EXPECT_EQ(testing::Setting(names_.driveValue), QStringLiteral("lock"));
  EXPECT_EQ(RulesFilePolicy(), (UsbStoragePolicy{true, true}));

  ASSERT_TRUE(SetDriveLock(false, kLettersCD, names_));
  EXPECT_EQ(testing::NoDrives(), 0u);
  EXPECT_EQ(testing::NoViewOnDrive(), 0u);
  EXPECT_EQ(testing::WriteProtect(), 0u);
  EXPECT_EQ(testing::Setting(names_.driveValue), QStringLiteral("unlock"));
  EXPECT_FALSE(QFile::exists(UsbStorageRulesFile()));
}

TEST_F(DataProtectionTest, UnlockingTheDriveLockLeavesTheAccessControlsWriteProtection) {
  ASSERT_TRUE(SetAccessControl(true, names_));
  ASSERT_TRUE(SetDriveLock(true, kLettersCD, names_));
  ASSERT_TRUE(SetDriveLock(false, kLettersCD, names_));
  EXPECT_EQ(testing::WriteProtect(), 1u);
  EXPECT_TRUE(IsAccessControlLocked(names_));
  EXPECT_EQ(testing::NoDrives(), 0u);
  // The rules are rebuilt from the lock still held: only the access control's {true, false}
  // remains.
  EXPECT_EQ(RulesFilePolicy(), (UsbStoragePolicy{true, false}));
}

TEST_F(DataProtectionTest, WithoutAdministrativeRightsNothingIsWritten) {
  ASSERT_TRUE(SetAccessControl(false, names_));  // the hive exists, with the access control open
  // The lambda names whichever call succeeded, or returns empty when both were refused, so a
  // failure message says which lock got through.
  const QString report = testing::RunWithoutWriteRights(home_.Root(), home_.MachineHiveDir(), [this] {
    if (SetAccessControl(true, names_)) return QStringLiteral("the access control locked");
    if (SetDriveLock(true, kLettersCD, names_)) return QStringLiteral("the drive lock locked");
    return QString();
  });
  EXPECT_TRUE(report.isEmpty()) << report.toStdString();
  // The hive keeps the open state it was given before the run.
  EXPECT_EQ(testing::WriteProtect(), 0u);
  EXPECT_EQ(testing::NoDrives(), std::nullopt);
  EXPECT_FALSE(IsAccessControlLocked(names_));
  EXPECT_FALSE(IsDriveLockLocked(names_));
  EXPECT_FALSE(QFile::exists(UsbStorageRulesFile()));
}

TEST_F(DataProtectionTest, ALockWhoseRulesCantBeWrittenIsNotShownLocked) {
  const QString blocker = home_.Root() + QStringLiteral("/a-file");
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  testing::ScopedEnvironment environment;
  // The rules folder sits under a regular file, so it can never be created and the rules write
  // fails.
  environment.Set("PYLONDEX_UDEV_RULES_DIR", blocker + QStringLiteral("/rules.d"));
  EXPECT_FALSE(SetAccessControl(true, names_));
  EXPECT_EQ(testing::WriteProtect(), 1u);  // done before the failure, and kept
  // Although WriteProtect is already 1, the lock is not reported locked once its rules failed.
  EXPECT_FALSE(IsAccessControlLocked(names_));
  EXPECT_FALSE(SetDriveLock(true, kLettersCD, names_));
  EXPECT_FALSE(IsDriveLockLocked(names_));
}

// Makes every write of one value of the machine hive fail, as a full or broken disk would.
bool RefuseWritesOf(const testing::TempHome& home, const QString& valueName) {
  // Opens machine.hive with SQLite and adds BEFORE INSERT and BEFORE UPDATE triggers on
  // registry_values that abort any row with this name; returns true only if the open and both
  // triggers succeed.
  sqlite3* db = nullptr;
  const QByteArray file = QFile::encodeName(home.MachineHiveDir() + QStringLiteral("/machine.hive"));
  bool done = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  for (const char* when : {"INSERT", "UPDATE"}) {
    const QByteArray sql = QByteArray("CREATE TRIGGER refuse_") + when + " BEFORE " + when +
                           " ON registry_values WHEN NEW.name = '" + valueName.toUtf8() +
                           "' BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    // Once done is false, the && skips every later statement.
    done = done && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // The handle is closed even when the open failed, because sqlite3_open_v2 may still have
  // returned one.
  sqlite3_close(db);
  return done;
}

TEST_F(DataProtectionTest, APolicyValueThatFailsLeavesTheRulesAsTheyWere) {
  // Locking writes "WriteProtect" before "NoViewOnDrive" fails; unlocking clears it before.
  for (const bool lock : {true, false}) {
    SCOPED_TRACE(lock ? "locking" : "unlocking");
    // Each pass makes its own TempHome and hands that one to RefuseWritesOf, so the triggers of
    // one pass don't carry into the next.
    testing::TempHome home;
    // Starting from the opposite state makes the failing call a real change.
    ASSERT_TRUE(SetDriveLock(!lock, kLettersCD, names_));
    const UsbStoragePolicy before = RulesFilePolicy();
    ASSERT_TRUE(RefuseWritesOf(home, QStringLiteral("NoViewOnDrive")));
    EXPECT_FALSE(SetDriveLock(lock, kLettersCD, names_));
    EXPECT_EQ(RulesFilePolicy(), before);
    // A failed lock leaves no file from the unlocked start, while a failed unlock keeps the locked
    // state's file.
    EXPECT_EQ(QFile::exists(UsbStorageRulesFile()), !lock);
    EXPECT_EQ(IsDriveLockLocked(names_), !lock);
  }
}

}  // namespace
}  // namespace pylondex
