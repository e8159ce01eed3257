// The session's file locks and the folder that holds them.
#include "platform/processes/file_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include "platform/files/native_path.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/scoped_environment.h"

namespace pylondex::platform {
namespace {

using Result = FileLock::Result;

// Two FileLock objects in one process contend as separate holders: an exclusive hold refuses the
// other both an exclusive and a shared lock, and after Unlock the other gets it.
TEST(FileLock, ExclusiveLocksExcludeEachOtherAndSharedOnesDoNot) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Pylondex.instance"));
  FileLock first;
  FileLock second;
  // ASSERT because every later check depends on first holding the lock.
  ASSERT_EQ(first.TryLock(path, FileLock::Kind::Exclusive), Result::Locked);
  EXPECT_EQ(second.TryLock(path, FileLock::Kind::Exclusive), Result::HeldElsewhere);
  EXPECT_EQ(second.TryLock(path, FileLock::Kind::Shared), Result::HeldElsewhere);
  first.Unlock();
  EXPECT_EQ(second.TryLock(path, FileLock::Kind::Exclusive), Result::Locked);
  second.Unlock();

  const QString mutexPath = dir.filePath(QStringLiteral("PylondexMutex"));
  // Two shared holds on one file exist side by side.
  EXPECT_EQ(first.TryLock(mutexPath, FileLock::Kind::Shared), Result::Locked);
  EXPECT_EQ(second.TryLock(mutexPath, FileLock::Kind::Shared), Result::Locked);
}

// TryLock answers Failed, and makes no file anywhere else, for a relative name, a missing parent
// folder, or a symbolic link in the lock's place.
TEST(FileLock, FailsWhereTheFileCannotBeMade) {
  QTemporaryDir working;
  const QString previous = QDir::currentPath();
  // The working folder is switched to an empty temporary folder, so that any file made from the
  // relative name would show up there.
  ASSERT_TRUE(QDir::setCurrent(working.path()));
  FileLock lock;
  const Result relative = lock.TryLock(QStringLiteral("x.instance"), FileLock::Kind::Exclusive);
  // Restored right after the call, so the rest of this test and the later tests run in the
  // previous folder.
  QDir::setCurrent(previous);
  EXPECT_EQ(relative, Result::Failed);
  EXPECT_TRUE(QDir(working.path()).isEmpty());  // never in the working folder

  EXPECT_EQ(lock.TryLock(QStringLiteral("/nonexistent-folder/x.instance"), FileLock::Kind::Exclusive), Result::Failed);
  // A failed attempt leaves the lock not held.
  EXPECT_FALSE(lock.Held());
  // A symbolic link in the lock's place is not followed.
  ASSERT_TRUE(QFile::link(working.filePath(QStringLiteral("target")), working.filePath(QStringLiteral("x.instance"))));
  // The link points at "target", which does not exist; the next check shows that nothing was
  // created through the link.
  EXPECT_EQ(lock.TryLock(working.filePath(QStringLiteral("x.instance")), FileLock::Kind::Exclusive), Result::Failed);
  EXPECT_FALSE(QFile::exists(working.filePath(QStringLiteral("target"))));
}

// A temporary folder of the test's own stands for /tmp (QDir::tempPath reads TMPDIR), with no
// session folder set.
class RuntimeFolderTest : public ::testing::Test {
 protected:
  // TMPDIR points QDir::tempPath at temp_, so every folder RuntimeFolder makes lands in a folder
  // the test owns. XDG_RUNTIME_DIR is removed so the fallback is taken unless a test sets it
  // again. environment_ is declared after temp_, so it is destroyed first.
  RuntimeFolderTest() {
    environment_.Set("TMPDIR", temp_.path());
    environment_.Unset("XDG_RUNTIME_DIR");
  }

  // Builds the expected fallback name from the effective user id; with uid 1000 and suffix "-1/"
  // it is "<temp>/pylondex-1000-1/".
  QString Named(const QString& suffix = {}) const {
    return temp_.path() + QStringLiteral("/pylondex-%1").arg(::geteuid()) + suffix;
  }
  // Uses lstat, not stat, so a symbolic link is reported as itself; a failed call is reported with
  // its path and leaves every field zero.
  static struct stat Lstat(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(NativePath(path).constData(), &info), 0) << qPrintable(path);
    return info;
  }
  // Private means a real folder rather than a link to one, owned by the effective user, with
  // permission bits exactly 0700; masking with 07777 keeps the setuid, setgid and sticky bits in
  // the comparison.
  static void ExpectPrivate(const QString& folder) {
    const struct stat info = Lstat(folder);
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << qPrintable(folder);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 07777, 0700u);
  }

  QTemporaryDir temp_;
  testing::ScopedEnvironment environment_;
};

// The session folder is used as it is, with a slash appended.
TEST_F(RuntimeFolderTest, IsTheSessionFolderWhenThereIsOne) {
  QTemporaryDir session;
  environment_.Set("XDG_RUNTIME_DIR", session.path());
  EXPECT_EQ(RuntimeFolder(), session.path() + QLatin1Char('/'));
}

TEST_F(RuntimeFolderTest, IsAPrivateFolderMadeInTheTemporaryFolderWithoutASession) {
  // With the umask cleared, the 0700 checked below must come from RuntimeFolder itself rather than
  // from a narrowing umask; the old mask is put back at once.
  const mode_t saved = ::umask(0);
  const QString folder = RuntimeFolder();
  ::umask(saved);
  EXPECT_EQ(folder, Named(QStringLiteral("/")));
  ExpectPrivate(folder);
  EXPECT_EQ(RuntimeFolder(), folder);  // a second start finds the same folder
}

// An XDG_RUNTIME_DIR that names a missing folder falls back to the temporary folder, just as an
// unset one does.
TEST_F(RuntimeFolderTest, ASessionFolderThatIsNotThereIsNotUsed) {
  environment_.Set("XDG_RUNTIME_DIR", temp_.filePath(QStringLiteral("gone")));
  EXPECT_EQ(RuntimeFolder(), Named(QStringLiteral("/")));
}

// One thing placed at the first name before RuntimeFolder runs.
struct TakenCase {
  const char* name;
  std::function<bool(const QString& path)> take;  // puts something in the way at `path`
  bool keptAndClosed;  // true: the folder is ours and is used, its mode narrowed to 0700
};

// Lets gtest print the case's name rather than its bytes when a check fails.
void PrintTo(const TakenCase& taken, std::ostream* out) { *out << taken.name; }

class TakenNameTest : public RuntimeFolderTest, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(TakenNameTest, TheNextNameIsTakenUnlessTheFolderIsOurs) {
  // The obstacle goes at the name with no suffix, where RuntimeFolder looks first.
  ASSERT_TRUE(GetParam().take(Named()));
  const QString folder = RuntimeFolder();
  // Anything but a real folder of ours at the first name sends RuntimeFolder on to the "-1" name.
  const QString expected = GetParam().keptAndClosed ? Named(QStringLiteral("/")) : Named(QStringLiteral("-1/"));
  EXPECT_EQ(folder, expected);
  ExpectPrivate(folder);
  EXPECT_EQ(RuntimeFolder(), folder);  // a second start searches in the same order and finds it
}

bool MakeFolder(const QString& path, mode_t mode) {
  // The folder is made with 0700 and then given the exact mode asked for, since chmod, unlike
  // mkdir, is not narrowed by the umask.
  return ::mkdir(NativePath(path).constData(), 0700) == 0 && ::chmod(NativePath(path).constData(), mode) == 0;
}

// The last argument turns each case's name into the test name's suffix.
INSTANTIATE_TEST_SUITE_P(
    Names, TakenNameTest,
    ::testing::Values(
        TakenCase{"File", [](const QString& path) { return testing::WriteFile(path, "x"); }, false},
        TakenCase{"SymlinkToAFolderOfOurs",
                  [](const QString& path) {
                    // Even a link to a private folder of our own is passed over, so a link is
                    // never taken as the folder.
                    return MakeFolder(path + QStringLiteral(".real"), 0700) &&
                           QFile::link(path + QStringLiteral(".real"), path);
                  },
                  false},
        TakenCase{"DanglingSymlink",
                  [](const QString& path) { return QFile::link(path + QStringLiteral(".nowhere"), path); }, false},
        TakenCase{"OurFolderOpenToAll", [](const QString& path) { return MakeFolder(path, 0777); }, true},
        TakenCase{"OurFolderWithTooFewRights", [](const QString& path) { return MakeFolder(path, 0500); }, true}),
    [](const ::testing::TestParamInfo<TakenCase>& taken) { return std::string(taken.param.name); });

// Only root can chown a folder to uid 4242; such a folder is skipped, and its owner and mode are
// left as they were.
TEST_F(RuntimeFolderTest, AFolderOfAnotherUserIsPassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  ASSERT_TRUE(MakeFolder(Named(), 0700));
  ASSERT_EQ(::chown(NativePath(Named()).constData(), 4242, 4242), 0);
  const QString folder = RuntimeFolder();
  EXPECT_EQ(folder, Named(QStringLiteral("-1/")));
  ExpectPrivate(folder);
  EXPECT_EQ(Lstat(Named()).st_uid, 4242u);  // left as it was
  EXPECT_EQ(Lstat(Named()).st_mode & 07777, 0700u);
}

// The base name and "-1" are taken by files, so "-2" comes next: names are tried in counting
// order.
TEST_F(RuntimeFolderTest, SeveralTakenNamesAreSkippedInOrder) {
  ASSERT_TRUE(testing::WriteFile(Named(), "x"));
  ASSERT_TRUE(testing::WriteFile(Named(QStringLiteral("-1")), "x"));
  EXPECT_EQ(RuntimeFolder(), Named(QStringLiteral("-2/")));
}

TEST_F(RuntimeFolderTest, IsEmptyWhenNoFolderCanBeHad) {
  // Never the working folder: the caller then runs without the session objects.
  for (int n = 0; n < 100; ++n) {
    // When n is 0 the base name is taken, and 1 through 99 take "-1" through "-99", which makes
    // 100 names in all.
    ASSERT_TRUE(testing::WriteFile(n == 0 ? Named() : Named(QStringLiteral("-%1").arg(n)), "x"));
  }
  // With all of these taken, the answer is an empty string.
  EXPECT_TRUE(RuntimeFolder().isEmpty());
}

}  // namespace
}  // namespace pylondex::platform
