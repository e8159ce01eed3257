// Deleting the threats of a list: each through the quarantine, each outcome reported in order, and
// nothing outside the drives ever touched.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <utility>
#include <vector>

#include "detect/threat_deletion.h"
#include "quarantine/store.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/quarantine_fixture.h"

namespace pylondex {
namespace {

using testing::PathExists;
using testing::QuarantineBytes;
using testing::ReadBytes;
using testing::WriteBytes;

class ThreatDeletionTest : public testing::QuarantineTest {
 protected:
  // Joins a name onto the fixture drive's root.
  QString OnDrive(const QString& name) const { return Drive() + QLatin1Char('/') + name; }
  // Runs the deletion over the drive, answering the outcomes as reported.
  std::vector<std::pair<qsizetype, bool>> Delete(const QStringList& threats, bool* allDeleted = nullptr) {
    // Each report is recorded as (index in the list, deleted), and the receiver always answers
    // true so the whole list is processed.
    std::vector<std::pair<qsizetype, bool>> reports;
    const bool all = DeleteThreats(threats, {Drive()}, [&](qsizetype index, bool deleted) {
      reports.emplace_back(index, deleted);
      return true;
    });
    if (allDeleted) *allDeleted = all;
    return reports;
  }
};

TEST_F(ThreatDeletionTest, EachThreatIsQuarantinedAndReportedInOrder) {
  ASSERT_TRUE(WriteBytes(OnDrive(QStringLiteral("autorun.inf.ren")), "[autorun]\r\nopen=setup.exe\r\n"));
  ASSERT_TRUE(WriteBytes(OnDrive(QStringLiteral("Setup.EXE")), "MZ setup"));
  ASSERT_TRUE(WriteBytes(OnDrive(QStringLiteral("photo.jpg.exe")), "MZ photo"));
  bool all = false;
  // The list does not match the disk exactly. "autorun.inf" exists only as "autorun.inf.ren",
  // "setup.exe" as "Setup.EXE", and "gone.exe" not at all. All four must still be reported as
  // deleted.
  const auto reports = Delete({OnDrive(QStringLiteral("autorun.inf")), OnDrive(QStringLiteral("setup.exe")),
                               OnDrive(QStringLiteral("photo.jpg.exe")), OnDrive(QStringLiteral("gone.exe"))},
                              &all);
  const std::vector<std::pair<qsizetype, bool>> expected{{0, true}, {1, true}, {2, true}, {3, true}};
  EXPECT_EQ(reports, expected);
  EXPECT_TRUE(all);
  // The drive must end up with no entries at all, hidden or system ones included.
  EXPECT_TRUE(QDir(Drive()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
  // Copies are named after the file as it stood on the drive plus ".qua", not after the name in
  // the list.
  EXPECT_EQ(QuarantineNames(), (QStringList{QStringLiteral("Setup.EXE.qua"), QStringLiteral("autorun.inf.ren.qua"),
                                            QStringLiteral("photo.jpg.exe.qua")}));
  // The stored copy equals what QuarantineBytes builds from the file's actual path and its bytes.
  EXPECT_EQ(ReadBytes(QuarantineFolder() + QStringLiteral("Setup.EXE.qua")),
            QuarantineBytes(OnDrive(QStringLiteral("Setup.EXE")), "MZ setup"));
}

TEST_F(ThreatDeletionTest, AThreatThatCannotBeDeletedStaysWholeAndTheRunGoesOn) {
  ASSERT_TRUE(WriteBytes(OnDrive(QStringLiteral("locked.exe")), "MZ locked"));
  ASSERT_TRUE(WriteBytes(OnDrive(QStringLiteral("free.exe")), "MZ free"));
  // The file is held immutable for the lifetime of this object.
  const testing::Immutable locked(OnDrive(QStringLiteral("locked.exe")));
  if (!locked.IsSet()) GTEST_SKIP() << "this file system or user can't make a file immutable";
  bool all = true;
  const auto reports = Delete({OnDrive(QStringLiteral("locked.exe")), OnDrive(QStringLiteral("free.exe"))}, &all);
  // The failure on the first file does not stop the run; the second is still deleted.
  const std::vector<std::pair<qsizetype, bool>> expected{{0, false}, {1, true}};
  EXPECT_EQ(reports, expected);
  EXPECT_FALSE(all);
  EXPECT_EQ(ReadBytes(OnDrive(QStringLiteral("locked.exe"))), QByteArray("MZ locked"));
  EXPECT_FALSE(PathExists(OnDrive(QStringLiteral("free.exe"))));
  // No quarantine copy is left for the file that stayed.
  EXPECT_EQ(QuarantineNames(), QStringList{QStringLiteral("free.exe.qua")});  // no copy left of the one that stayed
}

TEST_F(ThreatDeletionTest, AThreatWhoseCopyCannotBeWrittenStaysWhole) {
  ASSERT_TRUE(WriteBytes(OnDrive(QStringLiteral("run.exe")), "MZ run"));
  // A file where the quarantine folder belongs: no copy can be made.
  QDir().mkpath(QuarantineFolder());
  QDir().rmdir(QuarantineFolder());
  ASSERT_TRUE(WriteBytes(QuarantineFolder().chopped(1), "not a folder"));
  const auto reports = Delete({OnDrive(QStringLiteral("run.exe"))});
  // The copy can't be written, so the deletion reports failure and the original keeps its bytes.
  EXPECT_EQ(reports, (std::vector<std::pair<qsizetype, bool>>{{0, false}}));
  EXPECT_EQ(ReadBytes(OnDrive(QStringLiteral("run.exe"))), QByteArray("MZ run"));
}

TEST_F(ThreatDeletionTest, NothingOutsideTheDrivesIsTouched) {
  QTemporaryDir outside;
  const QString payload = outside.path() + QStringLiteral("/payload.exe");
  ASSERT_TRUE(WriteBytes(payload, "MZ outside"));
  ASSERT_TRUE(QFile::link(outside.path(), OnDrive(QStringLiteral("escape"))));
  ASSERT_TRUE(QFile::link(payload, OnDrive(QStringLiteral("link.exe"))));
  // The four requests are a path through a linked folder, the outside file's own path, a link on
  // the drive, and a path that climbs out of the drive with "../".
  const auto reports = Delete({OnDrive(QStringLiteral("escape/payload.exe")), payload,
                               OnDrive(QStringLiteral("link.exe")),
                               OnDrive(QStringLiteral("../")) + QFileInfo(outside.path()).fileName() +
                                   QStringLiteral("/payload.exe")});
  const std::vector<std::pair<qsizetype, bool>> expected{{0, false}, {1, false}, {2, true}, {3, false}};
  // The link itself is no file: nothing to quarantine, and it stays.
  EXPECT_EQ(reports, expected);
  // The outside file keeps its bytes after all four requests.
  EXPECT_EQ(ReadBytes(payload), QByteArray("MZ outside"));
  EXPECT_TRUE(PathExists(OnDrive(QStringLiteral("link.exe"))));
  EXPECT_TRUE(QuarantineNames().isEmpty());
}

TEST_F(ThreatDeletionTest, AReportThatAnswersFalseStopsTheRun) {
  ASSERT_TRUE(WriteBytes(OnDrive(QStringLiteral("first.exe")), "MZ"));
  ASSERT_TRUE(WriteBytes(OnDrive(QStringLiteral("second.exe")), "MZ"));
  int reports = 0;
  // A receiver answering false stops the run after its first report, and DeleteThreats then
  // returns false.
  EXPECT_FALSE(DeleteThreats({OnDrive(QStringLiteral("first.exe")), OnDrive(QStringLiteral("second.exe"))}, {Drive()},
                             [&](qsizetype, bool) {
                               ++reports;
                               return false;
                             }));
  EXPECT_EQ(reports, 1);
  // The first file was deleted before its report, while the second was never reached.
  EXPECT_FALSE(PathExists(OnDrive(QStringLiteral("first.exe"))));
  EXPECT_TRUE(PathExists(OnDrive(QStringLiteral("second.exe"))));
}

TEST_F(ThreatDeletionTest, DriveRootsFollowTheDriveTable) {
  testing::FixtureSystem system;
  const QString first = system.AddVolume(QStringLiteral("FIRST"));
  const QString second = system.AddVolume(QStringLiteral("SECOND"));
  const QString letters = QString(system.LetterOf(second)) + system.LetterOf(first);
  // Roots come back in the order of the letters given, not in the order the volumes were added.
  EXPECT_EQ(DriveRoots(system.Drives(), letters), (QStringList{second, first}));
  system.RemoveVolume(second);
  system.LetterOf(first);  // the table is read again
  EXPECT_EQ(DriveRoots(system.Drives(), letters), QStringList{first});
}

}  // namespace
}  // namespace pylondex
