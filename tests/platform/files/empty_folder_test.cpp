// Emptying a folder: deep trees, links that lead out (removed, their targets kept), and what
// can't be removed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/files/empty_folder.h"
#include "platform/files/folder_handle.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/hostile_stick.h"

namespace pylondex::platform {
namespace {

QStringList EntriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

class EmptyFolderTest : public ::testing::Test {
 protected:
  QString Folder() const { return dir_.path() + QStringLiteral("/folder"); }
  QString Outside() const { return dir_.path() + QStringLiteral("/outside"); }
  bool Empty() { return EmptyFolder(FolderHandle::OpenPath(Folder())); }

  QTemporaryDir dir_;
};

TEST_F(EmptyFolderTest, RemovesEverythingInsideAndKeepsTheFolder) {
  ASSERT_TRUE(testing::WriteFile(Folder() + QStringLiteral("/a.txt"), "a"));
  ASSERT_TRUE(testing::WriteFile(Folder() + QStringLiteral("/sub/b.txt"), "b"));
  ASSERT_TRUE(testing::WriteFile(Folder() + QStringLiteral("/sub/.hidden/c"), "c"));
  ASSERT_TRUE(QDir().mkpath(Folder() + QStringLiteral("/empty/also empty")));
  // A folder without permissions: root removes it all the same, others at least try.
  ASSERT_TRUE(QFile::setPermissions(Folder() + QStringLiteral("/sub"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  EXPECT_TRUE(Empty());
  EXPECT_TRUE(QFileInfo(Folder()).isDir());
  EXPECT_TRUE(EntriesOf(Folder()).isEmpty());
}

TEST_F(EmptyFolderTest, LinksAreRemovedAndTheirTargetsKept) {
  ASSERT_TRUE(testing::WriteFile(Outside() + QStringLiteral("/file"), "keep"));
  ASSERT_TRUE(testing::WriteFile(Outside() + QStringLiteral("/folder/inner"), "keep"));
  ASSERT_TRUE(QDir().mkpath(Folder() + QStringLiteral("/deep")));
  ASSERT_TRUE(QFile::link(Outside() + QStringLiteral("/file"), Folder() + QStringLiteral("/to-file")));
  ASSERT_TRUE(QFile::link(Outside() + QStringLiteral("/folder"), Folder() + QStringLiteral("/deep/to-folder")));
  ASSERT_TRUE(QFile::link(QStringLiteral("/nowhere"), Folder() + QStringLiteral("/dangling")));
  EXPECT_TRUE(Empty());
  EXPECT_TRUE(EntriesOf(Folder()).isEmpty());
  EXPECT_EQ(EntriesOf(Outside()), (QStringList{QStringLiteral("file"), QStringLiteral("folder")}));
  EXPECT_EQ(EntriesOf(Outside() + QStringLiteral("/folder")), QStringList{QStringLiteral("inner")});
}

TEST_F(EmptyFolderTest, ATreeDeeperThanTheOpenFoldersIsEmptied) {
  // Far more levels than the walk keeps open, each with a file beside the next level, so the way
  // back up opens the folders again through "..".
  QString path = Folder();
  for (int level = 0; level < 300; ++level) {
    path += QStringLiteral("/d");
    ASSERT_TRUE(testing::WriteFile(path + QStringLiteral("/f"), "x")) << level;
  }
  ASSERT_TRUE(testing::WriteFile(Folder() + QStringLiteral("/z-after"), "x"));
  EXPECT_TRUE(Empty());
  EXPECT_TRUE(EntriesOf(Folder()).isEmpty());
}

TEST_F(EmptyFolderTest, WhatCantBeRemovedStaysAndTheRestGoes) {
  ASSERT_TRUE(testing::WriteFile(Folder() + QStringLiteral("/stuck/locked"), "x"));
  ASSERT_TRUE(testing::WriteFile(Folder() + QStringLiteral("/free"), "x"));
  ASSERT_TRUE(testing::WriteFile(Folder() + QStringLiteral("/other/free"), "x"));
  testing::Immutable immutable(Folder() + QStringLiteral("/stuck/locked"));
  if (!immutable.IsSet()) GTEST_SKIP() << "the file system can't make a file immutable here";
  EXPECT_FALSE(Empty());
  EXPECT_EQ(EntriesOf(Folder()), QStringList{QStringLiteral("stuck")});
  EXPECT_EQ(EntriesOf(Folder() + QStringLiteral("/stuck")), QStringList{QStringLiteral("locked")});
}

TEST_F(EmptyFolderTest, WhatIsMountedInsideIsLeftAlone) {
  // Another file system, and a folder of this same file system mounted a second time.
  for (const bool bind : {false, true}) {
    SCOPED_TRACE(bind ? "bind mount" : "tmpfs");
    const QString mountPoint = Folder() + QStringLiteral("/sub/mounted");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    ASSERT_TRUE(QDir().mkpath(Outside()));
    ASSERT_TRUE(testing::WriteFile(Folder() + QStringLiteral("/sub/beside"), "x"));
    // The mount lives in a mount namespace of the child's own (inside a user namespace where the
    // user may not mount), and goes with it.
    const QString report = testing::RunInChild([&]() -> QString {
      if (testing::EnterStickSpace() != testing::StickSpace::Tmpfs) return QStringLiteral("skip");
      if (!(bind ? testing::BindMount(Outside(), mountPoint) : testing::MountTmpfs(mountPoint, 1 << 20)))
        return QStringLiteral("not mounted");
      if (!testing::WriteFile(mountPoint + QStringLiteral("/kept"), "keep")) return QStringLiteral("no file");
      if (Empty()) return QStringLiteral("reported empty with a mount inside");
      if (!QFileInfo::exists(mountPoint + QStringLiteral("/kept"))) return QStringLiteral("went into the mount");
      if (EntriesOf(Folder() + QStringLiteral("/sub")) != QStringList{QStringLiteral("mounted")}) return QStringLiteral("left more");
      return {};
    });
    if (report == QStringLiteral("skip"))
      GTEST_SKIP() << "mounts are refused here, as root and in a user namespace: nothing can be mounted inside";
    EXPECT_TRUE(report.isEmpty()) << report.toStdString();
  }
}

TEST_F(EmptyFolderTest, NoFolderNothingDone) {
  EXPECT_FALSE(Empty());
  ASSERT_TRUE(testing::WriteFile(Folder(), "a file"));
  EXPECT_FALSE(EmptyFolder(FolderHandle::OpenPath(Folder())));
}

}  // namespace
}  // namespace pylondex::platform
