// The walk through a drive's folders: its order, what it never enters (links, other mounts, a way
// back up), trees far deeper than any recursion or descriptor budget would allow, names and paths
// as they are, what can't be read, and Stop.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/files/file_tree_walk.h"
#include "platform/files/native_path.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_drive.h"

namespace pylondex::platform {
namespace {

using testing::SetHidden;
using testing::WriteFile;

struct Walked {
  QStringList files;
  WalkEnd end = WalkEnd::Done;
};

Walked Walk(const QString& root, const std::function<bool(const WalkedFolder&, std::string_view)>& extra = {}) {
  const std::atomic<bool> keepGoing{true};
  Walked walked;
  walked.end = WalkFileTree(root, keepGoing, [&](const WalkedFolder& folder, std::string_view name) {
    walked.files.append(folder.PathOf(name));
    return !extra || extra(folder, name);
  });
  return walked;
}

int OpenDescriptors() { return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size()); }

// Removes the folder chain `name/name/...` below `rootFd` from the bottom up: paths this deep are
// too long to remove by path. Each folder's other entries are files, or folders of files.
void RemoveEntriesBesideTheChain(int fd) {
  DIR* dir = ::fdopendir(::dup(fd));
  std::vector<QByteArray> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const QByteArray& name : names) {
    if (::unlinkat(fd, name.constData(), 0) == 0) continue;
    const int folder = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
    RemoveEntriesBesideTheChain(folder);
    ::close(folder);
    ::unlinkat(fd, name.constData(), AT_REMOVEDIR);
  }
}

void RemoveChain(int rootFd, const char* name) {
  int fd = ::dup(rootFd);
  int depth = 0;
  for (int next; (next = ::openat(fd, name, O_RDONLY | O_DIRECTORY)) >= 0; ++depth) {
    ::close(fd);
    fd = next;
  }
  for (; depth > 0; --depth) {
    RemoveEntriesBesideTheChain(fd);
    const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ::unlinkat(parent, name, AT_REMOVEDIR);
    fd = parent;
  }
  ::close(fd);
}

// The order the walk promises, worked out with a queue of folder paths: each folder listed whole,
// its sub-folders put at the front as they are found, the next folder taken from the front.
QStringList ExpectedOrder(const QString& root) {
  QStringList files;
  std::deque<QByteArray> folders{NativePath(root)};
  while (!folders.empty()) {
    const QByteArray folder = folders.front();
    folders.pop_front();
    DIR* dir = ::opendir(folder.constData());
    if (!dir) continue;
    while (const dirent* entry = ::readdir(dir)) {
      const QByteArray name(entry->d_name);
      if (name == "." || name == "..") continue;
      if (entry->d_type == DT_DIR) folders.push_front(folder + '/' + name);
      if (entry->d_type == DT_REG) files.append(DecodeFileName(folder + '/' + name));
    }
    ::closedir(dir);
  }
  return files;
}

TEST(WalkFileTree, ListsEachFolderWholeAndEntersTheSubFolderFoundLastFirst) {
  QTemporaryDir drive;
  for (const char* file : {"top1.txt", "top2.txt", "a/a1", "a/b/ab1", "a/c/ac1", "a/c/d/acd1", "e/e1", "f/f1",
                           "f/g/fg1", "h/i/j/k/hijk1"}) {
    ASSERT_TRUE(WriteFile(drive.path() + QLatin1Char('/') + QLatin1String(file), "x"));
  }
  ASSERT_TRUE(QDir().mkpath(drive.path() + QStringLiteral("/empty/folder")));
  const Walked walked = Walk(drive.path());
  EXPECT_EQ(walked.end, WalkEnd::Done);
  EXPECT_EQ(walked.files, ExpectedOrder(drive.path()));
  EXPECT_EQ(walked.files.size(), 10);
  // A root given with a trailing slash reads the same.
  EXPECT_EQ(Walk(drive.path() + QLatin1Char('/')).files, walked.files);
}

TEST(WalkFileTree, NeverFollowsALinkAndOpensNothingButFolders) {
  QTemporaryDir drive;
  QTemporaryDir outside;
  ASSERT_TRUE(WriteFile(outside.path() + QStringLiteral("/elsewhere/secret.vbs"), "x"));
  ASSERT_TRUE(WriteFile(drive.path() + QStringLiteral("/sub/real.vbs"), "x"));
  const QByteArray root = NativePath(drive.path());
  // A loop back to the root, a folder and a file off the drive, and a FIFO that would block a read.
  ASSERT_EQ(::symlink("..", (root + "/sub/loop").constData()), 0);
  ASSERT_EQ(::symlink(".", (root + "/self").constData()), 0);
  ASSERT_EQ(::symlink(NativePath(outside.path() + QStringLiteral("/elsewhere")).constData(), (root + "/away").constData()), 0);
  ASSERT_EQ(::symlink(NativePath(outside.path() + QStringLiteral("/elsewhere/secret.vbs")).constData(),
                      (root + "/link.vbs").constData()),
            0);
  ASSERT_EQ(::mkfifo((root + "/pipe.vbs").constData(), 0600), 0);

  const Walked walked = Walk(drive.path());
  EXPECT_EQ(walked.end, WalkEnd::Done);
  EXPECT_EQ(walked.files, QStringList{drive.path() + QStringLiteral("/sub/real.vbs")});
}

TEST(WalkFileTree, DoesNotEnterAMountInsideTheTree) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  QTemporaryDir drive;
  ASSERT_TRUE(WriteFile(drive.path() + QStringLiteral("/kept.vbs"), "x"));
  ASSERT_TRUE(QDir().mkpath(drive.path() + QStringLiteral("/other")));
  ASSERT_TRUE(QDir().mkpath(drive.path() + QStringLiteral("/again")));
  ASSERT_TRUE(WriteFile(drive.path() + QStringLiteral("/again/under.vbs"), "x"));
  ASSERT_TRUE(WriteFile(drive.path() + QStringLiteral("/src/shared.vbs"), "x"));
  // In a private mount namespace of a child process: another file system on one folder, and a
  // folder of the drive bound onto another (same device, so only the mount tells it apart).
  const QString report = testing::RunInChild([&]() -> QString {
    const QByteArray root = NativePath(drive.path());
    if (::unshare(CLONE_NEWNS) != 0) return QStringLiteral("skip: no mount namespace");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return QStringLiteral("skip: mounts not private");
    if (::mount("tmpfs", (root + "/other").constData(), "tmpfs", 0, "size=1m") != 0) return QStringLiteral("skip: no tmpfs");
    if (!WriteFile(drive.path() + QStringLiteral("/other/on-tmpfs.vbs"), "x")) return QStringLiteral("tmpfs not writable");
    if (::mount((root + "/src").constData(), (root + "/again").constData(), nullptr, MS_BIND, nullptr) != 0)
      return QStringLiteral("skip: no bind mount");
    if (!QFile::exists(drive.path() + QStringLiteral("/again/shared.vbs"))) return QStringLiteral("bind mount not seen");
    QStringList files = Walk(drive.path()).files;
    files.sort();
    const QStringList expected{drive.path() + QStringLiteral("/kept.vbs"), drive.path() + QStringLiteral("/src/shared.vbs")};
    return files == expected ? QString() : files.join(QLatin1Char(' '));
  });
  if (report.startsWith(QStringLiteral("skip:"))) GTEST_SKIP() << report.toStdString();
  EXPECT_EQ(report, QString());
}

// Makes `depth` nested folders "<deep>/<deep>/..." below `root`, each also holding a sibling
// folder with one file. The deep folder of every level is given the name that the file system
// lists last, so the walk goes down first and leaves the sibling of every level waiting.
class DeepTree {
 public:
  DeepTree(const QString& root, int depth) : rootFd_(::open(NativePath(root).constData(), O_RDONLY | O_DIRECTORY)) {
    // Which of two names this file system lists last, when made in this order.
    ::mkdirat(rootFd_, "x", 0755);
    ::mkdirat(rootFd_, "y", 0755);
    DIR* probe = ::fdopendir(::dup(rootFd_));
    while (const dirent* entry = ::readdir(probe)) {
      if (entry->d_name[0] == 'x' || entry->d_name[0] == 'y') deep_ = entry->d_name[0];
    }
    ::closedir(probe);
    ::unlinkat(rootFd_, "x", AT_REMOVEDIR);
    ::unlinkat(rootFd_, "y", AT_REMOVEDIR);
    sibling_ = deep_ == 'x' ? 'y' : 'x';

    int fd = ::dup(rootFd_);
    for (int level = 0; level < depth && fd >= 0; ++level) {
      const char sibling[2] = {sibling_, 0};
      const char deep[2] = {deep_, 0};
      ::mkdirat(fd, sibling, 0755);
      const int siblingFd = ::openat(fd, sibling, O_RDONLY | O_DIRECTORY);
      ::close(::openat(siblingFd, "f.vbs", O_CREAT | O_WRONLY, 0644));
      ::close(siblingFd);
      ::mkdirat(fd, deep, 0755);
      const int next = ::openat(fd, deep, O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
      made_ = level + 1;
    }
    if (fd >= 0) {
      ::close(::openat(fd, "bottom.vbs", O_CREAT | O_WRONLY, 0644));
      ::close(fd);
    }
  }
  ~DeepTree() {
    const char deep[2] = {deep_, 0};
    RemoveChain(rootFd_, deep);
    ::close(rootFd_);
  }
  int Made() const { return made_; }

 private:
  int rootFd_;
  char deep_ = 'y';
  char sibling_ = 'x';
  int made_ = 0;
};

// The place for a deep tree: in memory where the machine has one, since a disk mounted with
// "discard" takes minutes to remove tens of thousands of folders.
QString DeepTreePlace() {
  const bool inMemory = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
  return inMemory ? QStringLiteral("/dev/shm/walk-XXXXXX") : QDir::tempPath() + QStringLiteral("/walk-XXXXXX");
}

TEST(WalkFileTree, WalksATreeTenThousandFoldersDeepWithFewDescriptorsOpen) {
  constexpr int kDepth = 10000;
  QTemporaryDir drive(DeepTreePlace());
  const DeepTree tree(drive.path(), kDepth);
  ASSERT_EQ(tree.Made(), kDepth);
  const int before = OpenDescriptors();
  int mostOpen = 0;
  int count = 0;
  int siblings = 0;
  qsizetype longest = 0;
  const std::atomic<bool> keepGoing{true};
  const WalkEnd end = WalkFileTree(drive.path(), keepGoing, [&](const WalkedFolder& folder, std::string_view name) {
    if (++count % 500 == 0) mostOpen = std::max(mostOpen, OpenDescriptors() - before);
    siblings += name == "f.vbs" ? 1 : 0;
    if (name == "bottom.vbs") longest = folder.PathOf(name).size();
    return true;
  });
  EXPECT_EQ(end, WalkEnd::Done);
  // Every level's waiting sibling is reached on the way back up, and the bottom file too.
  EXPECT_EQ(siblings, kDepth);
  EXPECT_EQ(count, kDepth + 1);
  EXPECT_GT(longest, 2 * kDepth);
  EXPECT_LE(mostOpen, 40);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(WalkFileTree, EntersFoldersDownTo16383LevelsBelowTheRootAndNoDeeper) {
  // With the root, 16,384 folders on the walk's way down: the sibling folder of the deepest level
  // and the bottom folder lie 16,384 levels down and are not entered; every sibling above is.
  constexpr int kDepth = 16384;
  QTemporaryDir drive(DeepTreePlace());
  const DeepTree tree(drive.path(), kDepth);
  ASSERT_EQ(tree.Made(), kDepth);
  int siblings = 0;
  bool bottom = false;
  const std::atomic<bool> keepGoing{true};
  const WalkEnd end = WalkFileTree(drive.path(), keepGoing, [&](const WalkedFolder&, std::string_view name) {
    siblings += name == "f.vbs" ? 1 : 0;
    bottom = bottom || name == "bottom.vbs";
    return true;
  });
  EXPECT_EQ(end, WalkEnd::Done);
  EXPECT_EQ(siblings, kDepth - 1);
  EXPECT_FALSE(bottom);
}

TEST(WalkFileTree, KeepsNamesThatAreNotUtf8AndReadsAttributesAtAnyLength) {
  QTemporaryDir drive;
  const QByteArray root = NativePath(drive.path());
  const QByteArray oddName = "\xff\xfe-\xe9t\xe9.vbs";
  ASSERT_GE(::close(::open((root + '/' + oddName).constData(), O_CREAT | O_WRONLY, 0644)), 0);

  // A folder chain whose path is longer than the kernel takes in one path, with a hidden program at
  // its end and a visible one beside it.
  int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY);
  const QByteArray longName(200, 'n');
  for (int level = 0; level < 25; ++level) {
    ASSERT_EQ(::mkdirat(fd, longName.constData(), 0755), 0);
    const int next = ::openat(fd, longName.constData(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  const int hidden = ::openat(fd, "hidden.exe", O_CREAT | O_WRONLY, 0644);
  ASSERT_EQ(::fsetxattr(hidden, "user.DOSATTRIB", "0x22", 4, 0), 0);
  ::close(hidden);
  ::close(::openat(fd, "visible.exe", O_CREAT | O_WRONLY, 0644));
  ::close(::openat(fd, ".dotted.exe", O_CREAT | O_WRONLY, 0644));
  ::close(fd);

  QStringList hiddenNames;
  qsizetype deepest = 0;
  const Walked walked = Walk(drive.path(), [&](const WalkedFolder& folder, std::string_view name) {
    if (folder.IsHidden(name)) hiddenNames.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    deepest = std::max(deepest, folder.PathOf(name).size());
    return true;
  });
  hiddenNames.sort();
  EXPECT_EQ(hiddenNames, (QStringList{QStringLiteral(".dotted.exe"), QStringLiteral("hidden.exe")}));
  EXPECT_GT(deepest, 5000);
  // The odd name reads back to the very bytes on the drive.
  const QStringList odd = walked.files.filter(QStringLiteral(".vbs"));
  ASSERT_EQ(odd.size(), 1);
  EXPECT_EQ(NativePath(odd.front()), root + '/' + oddName);

  EXPECT_EQ(::access(NativePath(odd.front()).constData(), F_OK), 0);

  // Qt can't name the odd file, nor reach the bottom of the chain.
  const int top = ::open(root.constData(), O_RDONLY | O_DIRECTORY);
  ::unlinkat(top, oddName.constData(), 0);
  RemoveChain(top, longName.constData());
  ::close(top);
}

TEST(WalkFileTree, PassesOverWhatCannotBeRead) {
  QTemporaryDir drive;
  ASSERT_TRUE(WriteFile(drive.path() + QStringLiteral("/open/seen.vbs"), "x"));
  ASSERT_TRUE(WriteFile(drive.path() + QStringLiteral("/locked/unseen.vbs"), "x"));
  ASSERT_TRUE(WriteFile(drive.path() + QStringLiteral("/top.vbs"), "x"));
  ASSERT_EQ(::chmod(NativePath(drive.path() + QStringLiteral("/locked")).constData(), 0700), 0);
  // As a user other than the folder's owner (root reads every folder).
  ::chmod(NativePath(drive.path()).constData(), 0755);
  ::chmod(NativePath(drive.path() + QStringLiteral("/open")).constData(), 0755);
  const QString report = testing::RunInChild([&]() -> QString {
    if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
      return QStringLiteral("could not become nobody");
    QStringList files = Walk(drive.path()).files;
    files.sort();
    return files.join(QLatin1Char(' '));
  });
  EXPECT_EQ(report, drive.path() + QStringLiteral("/open/seen.vbs ") + drive.path() + QStringLiteral("/top.vbs"));
}

TEST(WalkFileTree, ADrivePulledOutMidWalkEndsItQuietly) {
  QTemporaryDir drive;
  for (int folder = 0; folder < 20; ++folder) {
    for (int file = 0; file < 5; ++file)
      ASSERT_TRUE(WriteFile(drive.path() + QStringLiteral("/f%1/t%2.vbs").arg(folder).arg(file), "x"));
  }
  // The first file found takes everything away, the root included.
  const Walked walked = Walk(drive.path(), [&](const WalkedFolder&, std::string_view) {
    QDir(drive.path()).removeRecursively();
    return true;
  });
  EXPECT_EQ(walked.end, WalkEnd::Done);
  EXPECT_GE(walked.files.size(), 1);
  EXPECT_LE(walked.files.size(), 5);  // what was already read of the first folder, no more
}

TEST(WalkFileTree, StopsAtTheNextEntryAndAReceiverThatIsGoneEndsIt) {
  QTemporaryDir drive;
  for (int folder = 0; folder < 10; ++folder) {
    for (int file = 0; file < 50; ++file)
      ASSERT_TRUE(WriteFile(drive.path() + QStringLiteral("/f%1/t%2.vbs").arg(folder).arg(file), "x"));
  }
  std::atomic<bool> keepGoing{true};
  int seen = 0;
  EXPECT_EQ(WalkFileTree(drive.path(), keepGoing,
                         [&](const WalkedFolder&, std::string_view) {
                           if (++seen == 120) keepGoing = false;
                           return true;
                         }),
            WalkEnd::Stopped);
  EXPECT_EQ(seen, 120);
  EXPECT_EQ(WalkFileTree(drive.path(), keepGoing, [&](const WalkedFolder&, std::string_view) { return true; }),
            WalkEnd::Stopped);

  keepGoing = true;
  seen = 0;
  EXPECT_EQ(WalkFileTree(drive.path(), keepGoing, [&](const WalkedFolder&, std::string_view) { return ++seen < 7; }),
            WalkEnd::Ended);
  EXPECT_EQ(seen, 7);
}

TEST(WalkFileTree, ARootThatIsNotThereIsAnEmptyWalk) {
  QTemporaryDir drive;
  EXPECT_EQ(Walk(drive.path() + QStringLiteral("/gone")).files, QStringList());
  ASSERT_TRUE(WriteFile(drive.path() + QStringLiteral("/file"), "x"));
  EXPECT_EQ(Walk(drive.path() + QStringLiteral("/file")).files, QStringList());
}

}  // namespace
}  // namespace pylondex::platform
