// Deleting a threat goes through the quarantine, with the autorun file's moved-aside name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>

#include "detect/autorun.h"
#include "detect/delete_threat.h"
#include "platform/files/file_api.h"
#include "platform/files/file_stream.h"
#include "platform/files/native_path.h"
#include "quarantine/store.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/quarantine_fixture.h"

namespace pylondex {
namespace {

using testing::WriteBytes;

// Adds nothing to testing::QuarantineTest, whose Drive, QuarantineFolder and QuarantineNames
// supply the drive root and the quarantine these tests inspect.
class DeleteThreatTest : public testing::QuarantineTest {};

// The row names autorun.inf, but only the moved-aside file exists. DeleteThreat deletes that file
// instead, and the copy is named after it with ".qua" added.
TEST_F(DeleteThreatTest, AutorunRowDeletesTheMovedAsideFile) {
  const QString moved = Drive() + QStringLiteral("/autorun.inf.ren");
  ASSERT_TRUE(testing::WriteBytes(moved, "[autorun]"));
  // The second argument lists the roots mounted now; the threat's path must lie under one of them.
  EXPECT_TRUE(DeleteThreat(Drive() + QStringLiteral("/autorun.inf"), {Drive()}));
  EXPECT_FALSE(testing::PathExists(moved));
  QString origin;
  EXPECT_TRUE(ReadQuarantineOrigin(QuarantineFolder() + QStringLiteral("autorun.inf.ren.qua"), origin));
  EXPECT_EQ(origin, moved);
}

// Neither the hidden attribute nor mode 0444 stops the deletion. The quarantine copy must equal
// what QuarantineBytes builds for this origin and content.
TEST_F(DeleteThreatTest, HiddenReadOnlyThreatIsDeleted) {
  const QString threat = Drive() + QStringLiteral("/photo.jpg.exe");
  ASSERT_TRUE(testing::WriteBytes(threat, "MZ"));
  ASSERT_TRUE(testing::SetHidden(threat));
  ASSERT_EQ(::chmod(platform::NativePath(threat).constData(), 0444), 0);
  EXPECT_TRUE(DeleteThreat(threat, {Drive()}));
  EXPECT_FALSE(testing::PathExists(threat));
  EXPECT_EQ(testing::ReadBytes(QuarantineFolder() + QStringLiteral("photo.jpg.exe.qua")),
            testing::QuarantineBytes(threat, "MZ"));
}

// If the quarantine copy can't be flushed, the deletion is refused: the threat stays byte for
// byte, and no copy is left behind.
TEST_F(DeleteThreatTest, ACopyThatCantBeFlushedToTheDeviceKeepsTheThreat) {
  const QString threat = Drive() + QStringLiteral("/run.exe");
  ASSERT_TRUE(WriteBytes(threat, "MZ the threat"));
  struct FailingSync {
    // Undone in the destructor, so the forced failure can't leak into later tests even when an
    // expectation fails.
    FailingSync() { platform::FileStream::FailSyncForTesting(true); }
    ~FailingSync() { platform::FileStream::FailSyncForTesting(false); }
  } failing;
  EXPECT_FALSE(DeleteThreat(threat, {Drive()}));
  EXPECT_EQ(testing::ReadBytes(threat), "MZ the threat");
  EXPECT_TRUE(QuarantineNames().isEmpty());  // no copy that might not be on the device
}

// A missing threat counts as deleted and leaves no quarantine file.
TEST_F(DeleteThreatTest, ThreatNoLongerThereCountsAsDeleted) {
  EXPECT_TRUE(DeleteThreat(Drive() + QStringLiteral("/gone.exe"), {Drive()}));
  EXPECT_TRUE(QuarantineNames().isEmpty());
}

// A path is deleted only under a listed root; the same stick mounted at another root, or no roots
// at all, gives false and leaves the file.
TEST_F(DeleteThreatTest, AThreatOfAStickThatCameBackElsewhereIsNotDeleted) {
  // The row names the stick's old place; the stick is mounted at another one now, file and all.
  const QString elsewhere = Drive() + QStringLiteral("2");
  ASSERT_TRUE(testing::WriteBytes(elsewhere + QStringLiteral("/run.exe"), "MZ"));
  EXPECT_FALSE(DeleteThreat(Drive() + QStringLiteral("/run.exe"), {elsewhere}));
  EXPECT_FALSE(DeleteThreat(Drive() + QStringLiteral("/run.exe"), {}));
  EXPECT_TRUE(testing::PathExists(elsewhere + QStringLiteral("/run.exe")));
  EXPECT_TRUE(QuarantineNames().isEmpty());
}

TEST_F(DeleteThreatTest, ResolvingTheThreatPath) {
  ASSERT_TRUE(WriteBytes(Drive() + QStringLiteral("/Setup.EXE"), "x"));
  ASSERT_TRUE(WriteBytes(Drive() + QStringLiteral("/run.exe.ren"), "x"));
  ASSERT_TRUE(WriteBytes(Drive() + QStringLiteral("/Drivers.INF.ren"), "x"));
  QDir().mkpath(Drive() + QStringLiteral("/folder.inf"));
  // found says whether ResolveThreatPath succeeds; resolved is the path it must then leave in its
  // argument.
  struct Case {
    QString path;
    bool found;
    QString resolved;
  };
  const Case cases[] = {
      {Drive() + QStringLiteral("/setup.exe"), true, Drive() + QStringLiteral("/Setup.EXE")},  // real letter case
      {Drive() + QStringLiteral("/run.exe"), false, {}},  // only ".inf" falls back to the suffix
      {Drive() + QStringLiteral("/drivers.inf"), true, Drive() + QStringLiteral("/Drivers.INF.ren")},
      {Drive() + QStringLiteral("/folder.inf"), false, {}},
      {Drive(), false, {}},
      {QString(), false, {}},
  };
  for (const Case& c : cases) {
    // Copied because ResolveThreatPath rewrites its argument in place.
    QString path = c.path;
    EXPECT_EQ(ResolveThreatPath(path, kRenameSuffix.toString()), c.found) << qPrintable(c.path);
    if (c.found) {
      EXPECT_EQ(path, c.resolved);
    }
  }
}

}  // namespace
}  // namespace pylondex
