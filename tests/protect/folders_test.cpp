// The user data folder: made when missing, and taken as it is found when a level exists in another
// letter case.
#include "protect/folders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "tests/support/temp_home.h"

namespace pylondex {
namespace {

struct SpellingCase {
  const char* name;
  const char* existing;  // the levels already on disk, relative to the data home; empty for none
  const char* expected;  // the folder answered, relative to the data home
};

void PrintTo(const SpellingCase& spelling, std::ostream* out) { *out << spelling.name; }

class UserDataFolderTest : public ::testing::TestWithParam<SpellingCase> {
 protected:
  testing::TempHome home_;
};

TEST_P(UserDataFolderTest, IsTheFolderFoundOrMade) {
  const SpellingCase& spelling = GetParam();
  if (*spelling.existing) {
    ASSERT_TRUE(QDir().mkpath(home_.DataHome() + QLatin1Char('/') + QLatin1String(spelling.existing)));
  }

  QString folder;
  ASSERT_TRUE(GetUserDataFolder(folder));
  EXPECT_EQ(folder, home_.DataHome() + QLatin1Char('/') + QLatin1String(spelling.expected));
  EXPECT_TRUE(QFileInfo(folder).isDir());
  // No second spelling was made beside the one found.
  EXPECT_EQ(QDir(home_.DataHome()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, UserDataFolderTest,
    ::testing::Values(SpellingCase{"Missing", "", "Morvelhaven Lab/Pylondex/"},
                      SpellingCase{"Exact", "Morvelhaven Lab/Pylondex", "Morvelhaven Lab/Pylondex/"},
                      SpellingCase{"MakerInLowerCase", "morvelhaven lab", "morvelhaven lab/Pylondex/"},
                      SpellingCase{"BothInOtherCases", "MORVELHAVEN LAB/pylondex", "MORVELHAVEN LAB/pylondex/"}),
    [](const ::testing::TestParamInfo<SpellingCase>& spelling) { return std::string(spelling.param.name); });

TEST(EnsureSubfolder, AnswersTheFolderAsItExists) {
  testing::TempHome home;
  const QString parent = home.Root() + QLatin1Char('/');
  ASSERT_TRUE(QDir().mkpath(parent + QStringLiteral("Quarantine")));
  EXPECT_EQ(EnsureSubfolder(QStringLiteral("quarantine"), parent), parent + QStringLiteral("Quarantine/"));
  EXPECT_EQ(EnsureSubfolder(QStringLiteral("fresh"), parent), parent + QStringLiteral("fresh/"));
  EXPECT_TRUE(QFileInfo(parent + QStringLiteral("fresh")).isDir());
  // Neither found nor made: the parent is missing.
  EXPECT_TRUE(EnsureSubfolder(QStringLiteral("x"), parent + QStringLiteral("missing/")).isEmpty());
}

}  // namespace
}  // namespace pylondex
