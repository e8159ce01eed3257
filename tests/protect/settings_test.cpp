/*
 * Tests the program's settings from three places: the quit and update flags of a config file
 * beside the program, text values in the machine hive read and written through
 * RegistrySettingNames, and the auto-delete shield and update day in a settings file in the user
 * data folder. SettingsTest::ConfigIn gives a ProgramConfig whose path always names config.ini and
 * first writes configText_ under any file name asked for, so a test must set configText_ before
 * calling it. Registry reads fall back to a default text and cut the value to the buffer length
 * they are given.
 */
#include "protect/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "platform/registry/registry.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_home.h"

namespace pylondex {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  // An empty fileName writes no file, while the config path still names config.ini.
  ProgramConfig ConfigIn(const QString& fileName = QStringLiteral("config.ini")) {
    ProgramConfig config;
    config.path = home_.Root() + QStringLiteral("/program/config.ini");
    // Makes the program folder so the file can be written, and so a later test can put a folder at
    // the config path itself.
    QDir().mkpath(home_.Root() + QStringLiteral("/program"));
    if (!fileName.isEmpty()) {
      EXPECT_TRUE(testing::WriteBytes(home_.Root() + QStringLiteral("/program/") + fileName, configText_));
    }
    return config;
  }

  testing::TempHome home_;
  QByteArray configText_;
};

struct FlagCase {
  const char* value;
  bool set;
};

void PrintTo(const FlagCase& flag, std::ostream* out) { *out << '"' << flag.value << "\" -> " << flag.set; }

class ConfigFlagTest : public SettingsTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(ConfigFlagTest, OnlyTheWordTrueInAnyCaseSetsTheFlag) {
  // CRLF line endings, with the same word given to both keys.
  configText_ = QByteArray("[morvelhaven]\r\nquit=") + GetParam().value + "\r\nupdate=" + GetParam().value + "\r\n";
  const ProgramConfig config = ConfigIn();
  EXPECT_EQ(IsQuitRequested(config), GetParam().set);
  EXPECT_EQ(IsUpdateReported(config), GetParam().set);
}

// Spaces around the word are allowed, while any other character such as "truex", or another word
// such as "1" or "yes", leaves the flag off.
INSTANTIATE_TEST_SUITE_P(Words, ConfigFlagTest,
                         ::testing::Values(FlagCase{"true", true}, FlagCase{"TRUE", true}, FlagCase{"tRuE", true},
                                           FlagCase{"  true  ", true}, FlagCase{"truex", false},
                                           FlagCase{"1", false}, FlagCase{"", false}, FlagCase{"yes", false},
                                           FlagCase{"none", false}));

TEST_F(SettingsTest, ConfigFlagsReadFalseWithoutAConfigFile) {
  configText_ = "[morvelhaven]\nquit=true\nupdate=true\n";
  // configText_ would turn both flags on, but no file is written, so both read false.
  EXPECT_FALSE(IsQuitRequested(ConfigIn(QString())));
  EXPECT_FALSE(IsUpdateReported(ConfigIn(QString())));

  // A folder of that name is no file.
  const ProgramConfig config = ConfigIn(QString());
  // Makes a folder named config.ini where the file would be.
  ASSERT_TRUE(QDir().mkpath(config.path));
  EXPECT_FALSE(IsQuitRequested(config));
}

TEST_F(SettingsTest, TheConfigFileIsFoundWhateverTheCaseOfItsName) {
  configText_ = "[MorvelHaven]\nQUIT=True\n";
  // The name on disk is Config.INI while the path names config.ini; the section and key differ in
  // case too, and the absent update key reads false.
  const ProgramConfig config = ConfigIn(QStringLiteral("Config.INI"));
  EXPECT_TRUE(IsQuitRequested(config));
  EXPECT_FALSE(IsUpdateReported(config));
}

TEST_F(SettingsTest, RegistrySettingsLiveInTheMachineHiveUnderTheSettingsKey) {
  const RegistrySettingNames names;
  // Without a hive argument, the setting goes to the machine hive.
  ASSERT_TRUE(WriteRegistrySetting(names.keyPath, names.accessValue, names.subKey, names.lockWord));

  platform::RegistryKey key(platform::Hive::LocalMachine);
  ASSERT_TRUE(key.Open(QStringLiteral("Software\\MorveLab\\Pylondex")));
  QString text;
  EXPECT_TRUE(key.ReadText(QStringLiteral("access"), text));
  EXPECT_EQ(text, QStringLiteral("lock"));
  // Nothing is written to the current user's hive.
  EXPECT_FALSE(platform::RegistryKey(platform::Hive::CurrentUser).Open(QStringLiteral("Software\\MorveLab\\Pylondex")));
}

TEST_F(SettingsTest, ARegistryReadFallsBackToTheDefaultAndCutsToTheBuffer) {
  const RegistrySettingNames names;
  QString text = QStringLiteral("stale");
  // A missing value returns false and overwrites "stale" with the default "none".
  EXPECT_FALSE(ReadRegistrySetting(NoneText(), names.keyPath, names.subKey, names.passwordValue, text, 100));
  EXPECT_EQ(text, QStringLiteral("none"));

  ASSERT_TRUE(WriteRegistrySetting(names.keyPath, names.passwordValue, names.subKey, QStringLiteral("0123456789")));
  // A buffer of 5 keeps 4 characters, one less than its length, so "0123456789" reads as "0123".
  EXPECT_TRUE(ReadRegistrySetting(NoneText(), names.keyPath, names.subKey, names.passwordValue, text, 5));
  EXPECT_EQ(text, QStringLiteral("0123"));
  // The default text is cut by the same rule: a buffer of 3 gives "no" from "none".
  EXPECT_FALSE(ReadRegistrySetting(NoneText(), names.keyPath, names.subKey, QStringLiteral("other"), text, 3));
  EXPECT_EQ(text, QStringLiteral("no"));
}

TEST_F(SettingsTest, AKeyPathLongerThanTheRegistryAllowsIsNeitherReadNorWritten) {
  const QString longSubKey(250, QLatin1Char('k'));
  const RegistrySettingNames names;
  // The 250-character sub key makes the full key path too long for the registry.
  EXPECT_FALSE(WriteRegistrySetting(names.keyPath, names.accessValue, longSubKey, names.lockWord));
  QString text;
  EXPECT_FALSE(ReadRegistrySetting(NoneText(), names.keyPath, longSubKey, names.accessValue, text, 50));
  // A read that fails this way still hands back the default.
  EXPECT_EQ(text, QStringLiteral("none"));
}

struct LockCase {
  const char* stored;  // nullptr: no value
  bool locked;
};

void PrintTo(const LockCase& lock, std::ostream* out) {
  *out << (lock.stored ? lock.stored : "(no value)") << " -> " << lock.locked;
}

class LockStateTest : public SettingsTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockStateTest, LockedOnlyByTheWordLockInAnyCase) {
  const RegistrySettingNames names;
  if (GetParam().stored) {
    // Both values get the same word, so each reader is tested against it.
    ASSERT_TRUE(WriteRegistrySetting(names.keyPath, names.accessValue, names.subKey, QString::fromUtf8(GetParam().stored)));
    ASSERT_TRUE(WriteRegistrySetting(names.keyPath, names.driveValue, names.subKey, QString::fromUtf8(GetParam().stored)));
  }
  EXPECT_EQ(IsAccessControlLocked(names), GetParam().locked);
  EXPECT_EQ(IsDriveLockLocked(names), GetParam().locked);
}

// "lockdown" and "unlock" contain the word but are not it, and stay unlocked.
INSTANTIATE_TEST_SUITE_P(Words, LockStateTest,
                         ::testing::Values(LockCase{"lock", true}, LockCase{"LOCK", true}, LockCase{"Lock", true},
                                           LockCase{"lockdown", false}, LockCase{"unlock", false},
                                           LockCase{"none", false}, LockCase{"", false}, LockCase{nullptr, false}));

TEST_F(SettingsTest, TheLockStatesAreTwoSeparateValues) {
  const RegistrySettingNames names;
  // Only the drive value is written; the access value stays unlocked, so neither reader looks at
  // the other's value.
  ASSERT_TRUE(WriteRegistrySetting(names.keyPath, names.driveValue, names.subKey, names.lockWord));
  EXPECT_TRUE(IsDriveLockLocked(names));
  EXPECT_FALSE(IsAccessControlLocked(names));
}

struct ShieldCase {
  const char* fileText;  // nullptr: no file
  bool on;
};

void PrintTo(const ShieldCase& shield, std::ostream* out) {
  *out << (shield.fileText ? QByteArray(shield.fileText).replace('\n', ' ').toStdString() : "(no file)") << " -> "
       << shield.on;
}

class AutoDeleteTest : public SettingsTest, public ::testing::WithParamInterface<ShieldCase> {};

TEST_P(AutoDeleteTest, OffOnlyForExactlyNodel) {
  const QString file = ProgramSettingsFile();
  ASSERT_FALSE(file.isEmpty());
  if (GetParam().fileText) {
    ASSERT_TRUE(testing::WriteBytes(file, GetParam().fileText));
  }
  // Auto-delete is off only when the section, in any case, holds shield exactly "nodel"; key case
  // and spaces around "=" don't matter, the value's case does, and a missing file or another
  // section leaves it on.
  EXPECT_EQ(IsAutoDeleteOn(file), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Values, AutoDeleteTest,
                         ::testing::Values(ShieldCase{nullptr, true}, ShieldCase{"[morvelhaven]\ndate=4\n", true},
                                           ShieldCase{"[morvelhaven]\nshield=nodel\n", false},
                                           ShieldCase{"[MORVELHAVEN]\nSHIELD = nodel\n", false},
                                           ShieldCase{"[morvelhaven]\nshield=NODEL\n", true},
                                           ShieldCase{"[morvelhaven]\nshield=Nodel\n", true},
                                           ShieldCase{"[morvelhaven]\nshield=delete\n", true},
                                           ShieldCase{"[morvelhaven]\nshield=nodelete\n", true},
                                           ShieldCase{"[other]\nshield=nodel\n", true}));

TEST_F(SettingsTest, ProgramSettingsAreWrittenAndReadBack) {
  const QString file = ProgramSettingsFile();
  // The file sits in the user data folder that folders_test checks.
  EXPECT_EQ(file, home_.DataHome() + QStringLiteral("/Morvelhaven Lab/Pylondex/program_config.ini"));
  // With no file yet, the update day reads the default "none".
  EXPECT_EQ(ReadUpdateDay(file), QStringLiteral("none"));

  // The shield and the day are written as separate keys: writing one keeps the other, as the "17"
  // read after each write shows.
  ASSERT_TRUE(WriteAutoDelete(file, false));
  ASSERT_TRUE(WriteUpdateDay(file, QStringLiteral("17")));
  EXPECT_FALSE(IsAutoDeleteOn(file));
  EXPECT_EQ(ReadUpdateDay(file), QStringLiteral("17"));
  ASSERT_TRUE(WriteAutoDelete(file, true));
  EXPECT_TRUE(IsAutoDeleteOn(file));

  // An existing folder is taken as it is.
  EXPECT_EQ(ProgramSettingsFile(), file);
  // A second call for the file name finds the folder already made and gives the same path.
  EXPECT_EQ(ReadUpdateDay(file), QStringLiteral("17"));
}

TEST_F(SettingsTest, APathThatIsNotAbsoluteIsNeverTouched) {
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(home_.Root()));
  ASSERT_TRUE(testing::WriteBytes(home_.Root() + QStringLiteral("/none"), "[morvelhaven]\nshield=nodel\ndate=3\n"));
  // A file named "none" exists in the working folder, holding shield=nodel, yet auto-delete stays
  // on: the relative path is not read.
  EXPECT_TRUE(IsAutoDeleteOn(QStringLiteral("none")));
  EXPECT_EQ(ReadUpdateDay(QStringLiteral("none")), QStringLiteral("none"));
  // Writing to a relative path fails and makes no file in the working folder.
  EXPECT_FALSE(WriteAutoDelete(QStringLiteral("program_config.ini"), false));
  EXPECT_FALSE(QFileInfo::exists(home_.Root() + QStringLiteral("/program_config.ini")));
  // Puts the working folder back for the tests that follow.
  QDir::setCurrent(previous);
}

}  // namespace
}  // namespace pylondex
