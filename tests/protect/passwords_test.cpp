/*
 * Tests password handling: PasswordDigest turns a password into the capital hex MD5 of its
 * code-page bytes and refuses empty text, more than 55 characters or a NUL, leaving its output
 * alone. StorePassword keeps that digest as a registry setting in the password hive,
 * VerifyPassword digests the typed text and compares, and IsPasswordSet judges the stored value by
 * its length alone. Other tests cover the administrator probe, what fails without write rights,
 * the owner-only permissions of the hive file, and moving a digest that was left in the machine
 * hive into the password hive.
 */
#include "protect/passwords.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "platform/registry/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace pylondex {
namespace {

// 55 characters, the longest password.
const QString kLongest = QStringLiteral("Pass") + QString(51, QLatin1Char('x'));

struct DigestCase {
  const char* name;
  QString password;
  const char* digest;  // md5sum of the password's Windows-1256 bytes, in capitals; nullptr: refused
};

// Used in failure messages; the suite names its cases through the lambda given to
// INSTANTIATE_TEST_SUITE_P.
void PrintTo(const DigestCase& digest, std::ostream* out) { *out << digest.name; }

class PasswordDigestTest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(PasswordDigestTest, DigestsTheAnsiBytesInCapitals) {
  // Preset so that a refused password can be seen to leave the output as it was.
  QString digest = QStringLiteral("untouched");
  const bool made = PasswordDigest(GetParam().password, digest);
  if (!GetParam().digest) {
    EXPECT_FALSE(made);
    EXPECT_EQ(digest, QStringLiteral("untouched"));
    return;
  }
  ASSERT_TRUE(made);
  EXPECT_EQ(digest, QLatin1String(GetParam().digest));
}

// OneLetter's digest is the md5_test digest of "a" in capitals. Longest has 55 characters, TooLong
// 56.
INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordDigestTest,
    ::testing::Values(DigestCase{"OneLetter", "a", "0CC175B9C0F1B6A831C399E269772661"},
                      DigestCase{"Capitals", "Secret", "1E91510C77AF96AF2D6C82FD2F3C1942"},
                      DigestCase{"SmallLetters", "secret", "5EF50BDFAEBA5BE9DABDC9804099A663"},
                      DigestCase{"Arabic", "كلمة السر", "1B18AF93A9030933A6C19C0E987FFADC"},
                      DigestCase{"OutsideTheCodePage", "a中", "771D1F0F5E79495265522D3392FFBADB"},  // "a?"
                      DigestCase{"SurrogatePair", "a😀", "771D1F0F5E79495265522D3392FFBADB"},  // one "?"
                      DigestCase{"Longest", kLongest, "6A2EBC76CAF1B3D4288E1F477D272923"},
                      DigestCase{"TooLong", kLongest + QLatin1Char('x'), nullptr},
                      DigestCase{"Empty", "", nullptr},
                      DigestCase{"WithNul", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), nullptr}),
    [](const auto& digestCase) { return std::string(digestCase.param.name); });

class PasswordStoreTest : public ::testing::Test {
 protected:
  void StoreRaw(const QString& text) {
    // Writes the text as it is into the password hive, skipping PasswordDigest, so a test can
    // plant values that no digest would produce.
    ASSERT_TRUE(WriteRegistrySetting(names_.keyPath, names_.passwordValue, names_.subKey, text, platform::Hive::Password));
  }

  // Reads the raw value from the password hive with a buffer of 100, room for a 32-character
  // digest; a missing value gives NoneText's default.
  QString StoredRaw() {
    QString text;
    ReadRegistrySetting(NoneText(), names_.keyPath, names_.subKey, names_.passwordValue, text, 100,
                        platform::Hive::Password);
    return text;
  }

  testing::TempHome home_;
  // Default names: the key path, sub key and value names shared by the store and read calls.
  RegistrySettingNames names_;
};

TEST_F(PasswordStoreTest, TheLongestPasswordIsStoredAsItsDigestAndVerified) {
  ASSERT_TRUE(StorePassword(kLongest, names_));
  EXPECT_EQ(StoredRaw(), QStringLiteral("6A2EBC76CAF1B3D4288E1F477D272923"));
  EXPECT_TRUE(IsPasswordSet(names_));
  QString digest;
  EXPECT_TRUE(ReadPasswordDigest(digest, names_));
  // ReadPasswordDigest gives the stored text unchanged.
  EXPECT_EQ(digest, StoredRaw());
  EXPECT_TRUE(VerifyPassword(kLongest, names_));
  // Upper case changes "ass" and every "x", and left(54) drops one "x"; neither digest matches.
  EXPECT_FALSE(VerifyPassword(kLongest.toUpper(), names_));
  EXPECT_FALSE(VerifyPassword(kLongest.left(54), names_));
}

TEST_F(PasswordStoreTest, ATooLongPasswordStoresNothing) {
  EXPECT_FALSE(StorePassword(kLongest + QLatin1Char('x'), names_));
  EXPECT_FALSE(IsPasswordSet(names_));

  // After a good password, a refused one must not overwrite or clear its digest.
  ASSERT_TRUE(StorePassword(QStringLiteral("old"), names_));
  EXPECT_FALSE(StorePassword(kLongest + QLatin1Char('x'), names_));
  // An empty password is refused like a too long one.
  EXPECT_FALSE(StorePassword(QString(), names_));
  EXPECT_TRUE(VerifyPassword(QStringLiteral("old"), names_));
}

TEST_F(PasswordStoreTest, LetterCaseMatters) {
  ASSERT_TRUE(StorePassword(QStringLiteral("Secret"), names_));
  EXPECT_TRUE(VerifyPassword(QStringLiteral("Secret"), names_));
  EXPECT_FALSE(VerifyPassword(QStringLiteral("secret"), names_));
  EXPECT_FALSE(VerifyPassword(QStringLiteral("SECRET"), names_));
}

TEST_F(PasswordStoreTest, ArabicPasswordsAreVerified) {
  ASSERT_TRUE(StorePassword(QStringLiteral("كلمة السر"), names_));
  EXPECT_EQ(StoredRaw(), QStringLiteral("1B18AF93A9030933A6C19C0E987FFADC"));
  EXPECT_TRUE(VerifyPassword(QStringLiteral("كلمة السر"), names_));
  EXPECT_FALSE(VerifyPassword(QStringLiteral("كلمة"), names_));
}

TEST_F(PasswordStoreTest, WithoutAPasswordNothingVerifies) {
  EXPECT_FALSE(IsPasswordSet(names_));
  QString digest = QStringLiteral("stale");
  // Unlike PasswordDigest, ReadPasswordDigest clears its output when nothing is set.
  EXPECT_FALSE(ReadPasswordDigest(digest, names_));
  EXPECT_EQ(digest, QString());
  // Even an empty typed text fails while no password is set.
  for (const QString& typed : {QString(), QStringLiteral("none"), QStringLiteral("a")})
    EXPECT_FALSE(VerifyPassword(typed, names_)) << typed.toStdString();
}

struct StoredCase {
  const char* name;
  QString stored;
  bool set;
};

void PrintTo(const StoredCase& stored, std::ostream* out) { *out << stored.name; }

class StoredDigestTest : public PasswordStoreTest, public ::testing::WithParamInterface<StoredCase> {};

// Only the length counts: 31 or 33 characters read as unset, while 32 'Z's, no hex at all, read as
// set.
TEST_P(StoredDigestTest, APasswordIsSetOnlyByA32CharacterValue) {
  StoreRaw(GetParam().stored);
  EXPECT_EQ(IsPasswordSet(names_), GetParam().set);
  // No typed text has the digest of a value that no digest produces.
  EXPECT_FALSE(VerifyPassword(QStringLiteral("a"), names_));
  // Typing the stored text fails, as VerifyPassword digests what is typed. In LowerCaseDigestOfA,
  // typing "a" gives 0CC175… in capitals, which doesn't match the lowercase value, so the
  // comparison minds letter case.
  EXPECT_FALSE(VerifyPassword(GetParam().stored, names_));
}

INSTANTIATE_TEST_SUITE_P(Values, StoredDigestTest,
                         ::testing::Values(StoredCase{"None", "none", false},
                                           StoredCase{"Empty", "", false},
                                           StoredCase{"ThirtyOne", QString(31, QLatin1Char('A')), false},
                                           StoredCase{"ThirtyThree", QString(33, QLatin1Char('A')), false},
                                           StoredCase{"LowerCaseDigestOfA", "0cc175b9c0f1b6a831c399e269772661", true},
                                           StoredCase{"NoDigest", QString(32, QLatin1Char('Z')), true}),
                         [](const auto& storedCase) { return std::string(storedCase.param.name); });

TEST_F(PasswordStoreTest, AnAdministratorCanWriteTheMachineHive) {
  // The probe leaves a marker key in the machine hive, which the next lines open and find empty of
  // values.
  ASSERT_TRUE(ProbeAdminRights());
  platform::RegistryKey marker(platform::Hive::LocalMachine);
  ASSERT_TRUE(marker.Open(QStringLiteral("Software\\morvelhavenlab")));
  std::vector<platform::RegistryValue> values;
  ASSERT_TRUE(marker.EnumerateValues(values));
  EXPECT_TRUE(values.empty());
  EXPECT_TRUE(ProbeAdminRights());  // an existing marker is opened again
}

TEST_F(PasswordStoreTest, WithoutAdministrativeRightsTheOldDigestStays) {
  ASSERT_TRUE(StorePassword(QStringLiteral("old"), names_));
  // The checks are gathered into the returned text instead of asserted in the lambda, and that
  // text is then tested here; an empty text means every check held.
  const QString report = testing::RunWithoutWriteRights(home_.Root(), home_.MachineHiveDir(), [this] {
    QStringList failures;
    if (ProbeAdminRights()) failures << QStringLiteral("probe found rights");
    if (StorePassword(QStringLiteral("new"), names_)) failures << QStringLiteral("stored a password");
    if (!IsPasswordSet(names_) || !VerifyPassword(QStringLiteral("old"), names_))
      failures << QStringLiteral("can't verify the old password");
    return failures.join(QStringLiteral(", "));
  });
  EXPECT_TRUE(report.isEmpty()) << report.toStdString();
  // After write rights come back, the old digest still stands and "new" was never kept.
  EXPECT_TRUE(VerifyPassword(QStringLiteral("old"), names_));
  EXPECT_FALSE(VerifyPassword(QStringLiteral("new"), names_));
}

// Only root may read the digest: an unsalted digest of a short password falls to a guess list.
TEST_F(PasswordStoreTest, TheDigestIsKeptWhereOnlyItsOwnerReads) {
  ASSERT_TRUE(StorePassword(QStringLiteral("Secret"), names_));
  const QFileInfo hive(platform::HiveFile(platform::Hive::Password));
  ASSERT_TRUE(hive.exists());
  // No bit for group or others may be set, whether to read or to write.
  EXPECT_EQ(hive.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
  QString inMachineHive;
  // A read without a hive argument looks in the machine hive, as in settings_test, and must find
  // no copy there.
  EXPECT_FALSE(ReadRegistrySetting(NoneText(), names_.keyPath, names_.subKey, names_.passwordValue, inMachineHive, 100));
}

struct MoveCase {
  const char* name;
  const char* left;    // the digest an earlier version left in the machine hive; nullptr: none
  const char* stored;  // the digest in the password hive already; nullptr: none
  const char* after;   // the digest in effect afterwards; nullptr: no password
};

void PrintTo(const MoveCase& move, std::ostream* out) { *out << move.name; }

class MoveDigestTest : public PasswordStoreTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveDigestTest, ADigestLeftInTheMachineHiveMovesOutOfEveryonesReach) {
  if (GetParam().left) {
    // Without a hive argument the digest lands in the machine hive, where the move looks for it.
    ASSERT_TRUE(WriteRegistrySetting(names_.keyPath, names_.passwordValue, names_.subKey,
                                     QString::fromLatin1(GetParam().left)));
  }
  if (GetParam().stored) StoreRaw(QString::fromLatin1(GetParam().stored));

  // The move reports success even when nothing was there to move.
  EXPECT_TRUE(MovePasswordDigestOutOfMachineHive(names_));

  QString left;
  EXPECT_FALSE(ReadRegistrySetting(NoneText(), names_.keyPath, names_.subKey, names_.passwordValue, left, 100));
  QString digest;
  // ReadPasswordDigest succeeds only in cases that expect a digest afterwards.
  EXPECT_EQ(ReadPasswordDigest(digest, names_), GetParam().after != nullptr);
  if (GetParam().after) {
    EXPECT_EQ(digest, QLatin1String(GetParam().after));
  }
}

// In TheStoredOneWins, the digest already in the password hive is kept and the machine-hive one is
// only removed; in ANonDigestIsDropped, "none" is removed without being moved.
INSTANTIATE_TEST_SUITE_P(
    Hives, MoveDigestTest,
    ::testing::Values(MoveCase{"NothingToMove", nullptr, nullptr, nullptr},
                      MoveCase{"Moved", "5EF50BDFAEBA5BE9DABDC9804099A663", nullptr, "5EF50BDFAEBA5BE9DABDC9804099A663"},
                      MoveCase{"TheStoredOneWins", "5EF50BDFAEBA5BE9DABDC9804099A663", "1E91510C77AF96AF2D6C82FD2F3C1942",
                               "1E91510C77AF96AF2D6C82FD2F3C1942"},
                      MoveCase{"ANonDigestIsDropped", "none", nullptr, nullptr}),
    [](const auto& moveCase) { return std::string(moveCase.param.name); });

}  // namespace
}  // namespace pylondex
