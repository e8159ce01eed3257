// The cleaning station's settings file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "station/station_settings.h"
#include "tests/support/fixture_drive.h"

namespace pylondex {
namespace {

// One parse case: `text` is the file's bytes and the other fields are what parsing must yield,
// with `problems` the exact list in order. `what` is printed with each failed expectation.
struct SettingsCase {
  const char* what;
  QByteArray text;
  QString quarantine;
  bool mountSticks;
  int mountDelayMs;
  bool signatureChecks;
  QStringList problems;
};

class StationSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

// ParseStationSettings reports through the `problems` out-parameter, so an empty list is passed in
// and then compared whole: wording, line numbers and order must all match.
TEST_P(StationSettingsTest, ReadsEachSettingOrKeepsItsDefault) {
  const SettingsCase& c = GetParam();
  QStringList problems;
  const StationSettings settings = ParseStationSettings(c.text, problems);
  EXPECT_EQ(settings.quarantine, c.quarantine) << c.what;
  EXPECT_EQ(settings.mountSticks, c.mountSticks) << c.what;
  EXPECT_EQ(settings.mountDelayMs, c.mountDelayMs) << c.what;
  EXPECT_EQ(settings.signatureChecks, c.signatureChecks) << c.what;
  EXPECT_EQ(problems, c.problems) << c.what;
}

// The quarantine each case expects when no Quarantine line is accepted.
const QString kDefaultQuarantine = QStringLiteral("/var/lib/pylondex/quarantine");

INSTANTIATE_TEST_SUITE_P(
    Files, StationSettingsTest,
    ::testing::Values(
        SettingsCase{"the installed file: comments only", "# all commented\n#MountSticks = yes\n; too\n\n", kDefaultQuarantine,
                     true, 2000, true, {}},
        SettingsCase{"every setting, any letter case, blanks and CRLF",
                     "[Station]\r\n quarantine = /srv/q \r\nMOUNTSTICKS=no\r\nMountDelay = 0.5\r\nSignatureChecks=off\r\n",
                     QStringLiteral("/srv/q"), false, 500, false, {}},
        SettingsCase{"switches in each spelling", "MountSticks=TRUE\nSignatureChecks=0\n", kDefaultQuarantine, true, 2000,
                     false, {}},
        SettingsCase{"a relative or climbing quarantine is refused",
                     "Quarantine = var/q\nQuarantine=/var/lib/../../tmp/q\nQuarantine=/\n", kDefaultQuarantine, true, 2000, true,
                     {QStringLiteral("line 1: Quarantine must be an absolute path without . or .. in it"),
                      QStringLiteral("line 2: Quarantine must be an absolute path without . or .. in it"),
                      QStringLiteral("line 3: Quarantine must be an absolute path without . or .. in it")}},
        SettingsCase{"delays out of bounds and words",
                     "MountDelay=-1\nMountDelay=61\nMountDelay=soon\nMountDelay=60\n", kDefaultQuarantine, true, 60000, true,
                     {QStringLiteral("line 1: MountDelay must be a number of seconds from 0 to 60"),
                      QStringLiteral("line 2: MountDelay must be a number of seconds from 0 to 60"),
                      QStringLiteral("line 3: MountDelay must be a number of seconds from 0 to 60")}},
        SettingsCase{"unknown settings and lines without a value",
                     "AutoDelete=no\njust words\n=yes\nMountSticks=maybe\n", kDefaultQuarantine, true, 2000, true,
                     {QStringLiteral("line 1: unknown setting AutoDelete"), QStringLiteral("line 2: not a setting"),
                      QStringLiteral("line 3: not a setting"), QStringLiteral("line 4: MountSticks must be yes or no")}}),
    [](const auto& testCase) { return "Case" + std::to_string(testCase.index); });

// The temporary folder is new and empty, so station.conf does not exist there.
TEST(StationSettingsFileTest, AMissingFileLeavesTheDefaultsWithoutAProblem) {
  const QTemporaryDir dir;
  QStringList problems;
  const StationSettings settings = ReadStationSettings(dir.path() + QStringLiteral("/station.conf"), problems);
  EXPECT_EQ(settings.quarantine, kDefaultQuarantine);
  EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// A regular file is read; a folder, or a symbolic link to that same file, yields the defaults and
// exactly one problem.
TEST(StationSettingsFileTest, AFileIsReadAndWhatIsNoFileIsAProblem) {
  const QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/station.conf");
  ASSERT_TRUE(testing::WriteFile(file, "MountSticks = no\n"));
  QStringList problems;
  EXPECT_FALSE(ReadStationSettings(file, problems).mountSticks);
  EXPECT_TRUE(problems.isEmpty());

  // A folder or a link in its place is not read, and says so.
  const QString link = dir.path() + QStringLiteral("/link.conf");
  ASSERT_TRUE(QFile::link(file, link));
  for (const QString& notAFile : {dir.path(), link}) {
    problems.clear();
    // mountSticks stays true although the link's target says no, which shows the target was not
    // read.
    EXPECT_TRUE(ReadStationSettings(notAFile, problems).mountSticks);
    EXPECT_EQ(problems.size(), 1) << notAFile.toStdString();
  }
}

TEST(StationSettingsFileTest, OnlyTheFirst64KiBAreRead) {
  const QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/station.conf");
  // 65535 '#' bytes and a newline fill exactly 65536 bytes, which puts the MountSticks line past
  // the limit; it is not applied and the only problem names the length.
  QByteArray text = QByteArray(64 * 1024 - 1, '#') + "\nMountSticks=no\n";
  ASSERT_TRUE(testing::WriteFile(file, text));
  QStringList problems;
  EXPECT_TRUE(ReadStationSettings(file, problems).mountSticks);
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].contains(QStringLiteral("longer than 65536 bytes")));
}

}  // namespace
}  // namespace pylondex
