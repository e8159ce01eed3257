// Emptying the trash: the home trash and the trash folders of fixture volumes, files and info
// together, links inside removed with their targets kept, and the trash folders that are not the
// user's (another user's, a shared one without the sticky bit, one reached through a link) left alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/hostile_stick.h"
#include "tests/support/temp_home.h"
#include "tools/trash.h"

namespace pylondex {
namespace {

constexpr uid_t kOtherUser = 4321;

QStringList Sorted(QStringList list) {
  list.sort();
  return list;
}

QStringList EntriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A trashed item as file managers leave it: the file in files/, its description in info/.
void Trash(const QString& trash, const QString& name) {
  ASSERT_TRUE(testing::WriteFile(trash + QStringLiteral("/files/") + name, "trashed"));
  ASSERT_TRUE(testing::WriteFile(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"),
                                 "[Trash Info]\nPath=/somewhere\nDeletionDate=2026-01-01T00:00:00\n"));
}

bool IsEmptied(const QString& trash) {
  return QFileInfo(trash + QStringLiteral("/files")).isDir() && QFileInfo(trash + QStringLiteral("/info")).isDir() &&
         EntriesOf(trash + QStringLiteral("/files")).isEmpty() && EntriesOf(trash + QStringLiteral("/info")).isEmpty();
}

bool IsUntouched(const QString& trash, const QString& name) {
  return QFileInfo::exists(trash + QStringLiteral("/files/") + name) &&
         QFileInfo::exists(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
}

class TrashTest : public ::testing::Test {
 protected:
  QString Uid() const { return QString::number(::geteuid()); }
  QString HomeTrash() const { return home_.DataHome() + QStringLiteral("/Trash"); }

  testing::TempHome home_;
  testing::FixtureSystem system_;
};

TEST_F(TrashTest, NoTrashNothingEmptied) { EXPECT_TRUE(EmptyTrash().isEmpty()); }

TEST_F(TrashTest, HomeTrashFilesAndInfoEmptiedTogether) {
  Trash(HomeTrash(), QStringLiteral("report.pdf"));
  // A trashed folder with folders inside.
  ASSERT_TRUE(testing::WriteFile(HomeTrash() + QStringLiteral("/files/old photos/2020/a.jpg"), "jpg"));
  ASSERT_TRUE(testing::WriteFile(HomeTrash() + QStringLiteral("/info/old photos.trashinfo"), "[Trash Info]\n"));
  EXPECT_EQ(EmptyTrash(), QStringList{HomeTrash()});
  EXPECT_TRUE(IsEmptied(HomeTrash()));
}

TEST_F(TrashTest, LinksInTheTrashAreRemovedAndTheirTargetsSurvive) {
  const QString target = home_.Root() + QStringLiteral("/precious");
  ASSERT_TRUE(testing::WriteFile(target + QStringLiteral("/file"), "keep"));
  Trash(HomeTrash(), QStringLiteral("x"));
  ASSERT_TRUE(QFile::link(target, HomeTrash() + QStringLiteral("/files/link-to-folder")));
  ASSERT_TRUE(QFile::link(target + QStringLiteral("/file"), HomeTrash() + QStringLiteral("/info/link-to-file.trashinfo")));
  EXPECT_EQ(EmptyTrash(), QStringList{HomeTrash()});
  EXPECT_TRUE(IsEmptied(HomeTrash()));
  EXPECT_EQ(EntriesOf(target), QStringList{QStringLiteral("file")});
}

TEST_F(TrashTest, VolumeTrashFoldersOfTheUserAreEmptied) {
  const QString first = system_.AddVolume(QStringLiteral("STICK"));
  const QString second = system_.AddVolume(QStringLiteral("DISK"), {.usb = false, .removable = false, .fsType = QStringLiteral("ext4")});
  const QString ownTrash = first + QStringLiteral("/.Trash-") + Uid();
  const QString sharedTrash = second + QStringLiteral("/.Trash/") + Uid();
  Trash(ownTrash, QStringLiteral("a"));
  Trash(sharedTrash, QStringLiteral("b"));
  ASSERT_EQ(::chmod(QFile::encodeName(second + QStringLiteral("/.Trash")).constData(), 01777), 0);

  EXPECT_EQ(Sorted(EmptyTrash()), Sorted({ownTrash, sharedTrash}));
  EXPECT_TRUE(IsEmptied(ownTrash));
  EXPECT_TRUE(IsEmptied(sharedTrash));
}

TEST_F(TrashTest, TrashFoldersThatAreNotTheUsersStay) {
  const QString volume = system_.AddVolume(QStringLiteral("STICK"));
  const QString other = system_.AddVolume(QStringLiteral("OTHER"));
  // Another user's trash folders, by name and by owner.
  const QString otherUsers = volume + QStringLiteral("/.Trash-") + QString::number(kOtherUser);
  Trash(otherUsers, QStringLiteral("theirs"));
  const QString chowned = volume + QStringLiteral("/.Trash-") + Uid();
  Trash(chowned, QStringLiteral("theirs too"));
  ASSERT_EQ(::chown(QFile::encodeName(chowned).constData(), kOtherUser, kOtherUser), 0);
  // A shared trash without the sticky bit.
  const QString notSticky = volume + QStringLiteral("/.Trash/") + Uid();
  Trash(notSticky, QStringLiteral("not sticky"));
  ASSERT_EQ(::chmod(QFile::encodeName(volume + QStringLiteral("/.Trash")).constData(), 0777), 0);
  // A shared trash that is a link to a sticky folder elsewhere.
  const QString elsewhere = home_.Root() + QStringLiteral("/sticky");
  Trash(elsewhere + QLatin1Char('/') + Uid(), QStringLiteral("through a link"));
  ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 01777), 0);
  ASSERT_TRUE(QFile::link(elsewhere, other + QStringLiteral("/.Trash")));
  // The user's own trash that is a link.
  ASSERT_TRUE(QFile::link(elsewhere + QLatin1Char('/') + Uid(), other + QStringLiteral("/.Trash-") + Uid()));

  EXPECT_TRUE(EmptyTrash().isEmpty());
  EXPECT_TRUE(IsUntouched(otherUsers, QStringLiteral("theirs")));
  EXPECT_TRUE(IsUntouched(chowned, QStringLiteral("theirs too")));
  EXPECT_TRUE(IsUntouched(notSticky, QStringLiteral("not sticky")));
  EXPECT_TRUE(IsUntouched(elsewhere + QLatin1Char('/') + Uid(), QStringLiteral("through a link")));
}

TEST_F(TrashTest, FilesOrInfoThatAreLinksAreNotFollowed) {
  const QString target = home_.Root() + QStringLiteral("/precious");
  ASSERT_TRUE(testing::WriteFile(target + QStringLiteral("/file"), "keep"));
  ASSERT_TRUE(QDir().mkpath(HomeTrash() + QStringLiteral("/info")));
  ASSERT_TRUE(QFile::link(target, HomeTrash() + QStringLiteral("/files")));
  // A link where the files belong is no trash of the user's: it is not reported emptied.
  EXPECT_TRUE(EmptyTrash().isEmpty());
  EXPECT_EQ(EntriesOf(target), QStringList{QStringLiteral("file")});
}

TEST_F(TrashTest, WhatIsMountedInTheTrashIsNeverEntered) {
  // Another file system, or a folder of this one mounted a second time, as the trash's files
  // folder itself or on a folder inside it.
  const QString elsewhere = home_.Root() + QStringLiteral("/elsewhere");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  for (const bool bind : {false, true}) {
    for (const char* mountAt : {"files", "files/inner"}) {
      SCOPED_TRACE(std::string(bind ? "bind mount at " : "tmpfs at ") + mountAt);
      Trash(HomeTrash(), QStringLiteral("old.txt"));
      const QString mountPoint = HomeTrash() + QLatin1Char('/') + QLatin1String(mountAt);
      ASSERT_TRUE(QDir().mkpath(mountPoint));
      // The mount lives in the child's own mount namespace, and goes with it.
      const QString report = testing::RunInChild([&]() -> QString {
        if (testing::EnterStickSpace() != testing::StickSpace::Tmpfs) return QStringLiteral("skip");
        if (!(bind ? testing::BindMount(elsewhere, mountPoint) : testing::MountTmpfs(mountPoint, 1 << 20)))
          return QStringLiteral("not mounted");
        if (!testing::WriteFile(mountPoint + QStringLiteral("/kept"), "keep")) return QStringLiteral("no file");
        if (!EmptyTrash().isEmpty()) return QStringLiteral("reported emptied with a mount inside");
        if (!QFileInfo::exists(mountPoint + QStringLiteral("/kept"))) return QStringLiteral("went into the mount");
        return {};
      });
      if (report == QStringLiteral("skip"))
        GTEST_SKIP() << "mounts are refused here, as root and in a user namespace: nothing can be mounted in the trash";
      EXPECT_TRUE(report.isEmpty()) << report.toStdString();
      ASSERT_TRUE(QDir(HomeTrash()).removeRecursively());
    }
  }
}

}  // namespace
}  // namespace pylondex
