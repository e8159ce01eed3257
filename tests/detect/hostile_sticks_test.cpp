// Sticks built to break the program, each on a file system of its own where the machine allows it:
// the examination with automatic deletion and the scan with Delete all run over each one in a child
// process that is killed if it hangs and whose peak memory is bounded. Every run must end, list
// what it found, touch nothing outside the stick, and lose nothing: each file of the stick stays
// whole on it or has a complete quarantine copy, and no row reads deleted for a file still there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "detect/autorun.h"
#include "detect/examination.h"
#include "detect/scan_walk.h"
#include "detect/threat_deletion.h"
#include "platform/files/native_path.h"
#include "quarantine/store.h"
#include "tests/support/child_process.h"
#include "tests/support/hostile_stick.h"
#include "tests/support/temp_home.h"

namespace pylondex {
namespace {

using testing::FilesBelow;
using testing::HostileStick;
using Files = std::map<QByteArray, QByteArray>;

const QString kSuffix = kRenameSuffix.toString();
// Far beyond what any of these sticks needs, even under the sanitizers on a busy machine.
constexpr int kWatchdogSeconds = 120;

struct Row {
  QString path;
  bool deleted = false;
};

struct StickRun {
  std::vector<Row> rows;
  qint64 peakGrowthKiB = 0;
  bool ended = false;
};

QByteArray Encode(const QStringList& paths, const std::vector<bool>& deleted) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << paths;
  for (const bool one : deleted) out << one;
  return bytes;
}

StickRun Decode(const testing::ChildOutcome& outcome) {
  StickRun run;
  run.ended = outcome.ended;
  run.peakGrowthKiB = outcome.peakGrowthKiB;
  QDataStream in(outcome.output);
  QStringList paths;
  in >> paths;
  for (const QString& path : paths) {
    bool deleted = false;
    in >> deleted;
    run.rows.push_back({path, deleted});
  }
  return run;
}

std::vector<bool> DeleteAll(const platform::DriveTable& drives, const QStringList& threats, const QString& letters) {
  std::vector<bool> deleted(static_cast<size_t>(threats.size()));
  DeleteThreats(threats, DriveRoots(drives, letters), [&](qsizetype index, bool gone) {
    deleted[static_cast<size_t>(index)] = gone;
    return true;
  });
  return deleted;
}

// The shield's run: the examination, then automatic deletion of every threat it listed. `during`
// runs on a thread of its own beside it.
StickRun Examine(const platform::DriveTable& drives, const QString& letters, const std::function<void()>& during = {}) {
  return Decode(testing::RunWatchedChild(kWatchdogSeconds, [&] {
    std::thread beside;
    if (during) beside = std::thread(during);
    QStringList threats;
    ExamineDrives(drives, threats, kSuffix, letters);
    if (beside.joinable()) beside.join();
    return Encode(threats, DeleteAll(drives, threats, letters));
  }));
}

// The scan page's run: the walk, then Delete all. `onFinding` sees each finding's number.
StickRun Scan(const platform::DriveTable& drives, const QString& letters, const std::function<void(int)>& onFinding = {}) {
  return Decode(testing::RunWatchedChild(kWatchdogSeconds, [&] {
    const std::atomic<bool> scanning{true};
    QStringList threats;
    WalkDrives(drives, letters, scanning, [&](const QString& path) {
      threats.append(path);
      if (onFinding) onFinding(static_cast<int>(threats.size()));
      return true;
    });
    return Encode(threats, DeleteAll(drives, threats, letters));
  }));
}

class HostileSticks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnterStickSpace(); }

  void SetUp() override {
    // The quarantine lies on a disk of its own where it can: bounded, and quick to write.
    dataDiskMounted_ = testing::MountTmpfs(home_.DataHome(), 256LL << 20);
  }
  void TearDown() override {
    if (dataDiskMounted_) {
      ::umount2(platform::NativePath(home_.DataHome()).constData(), MNT_DETACH);
      return;
    }
    // Qt can't remove what it can't name: copies of threats whose names are not UTF-8 go by bytes.
    const QByteArray folder = platform::NativePath(QuarantineFolder()) + '/';
    for (const auto& [name, bytes] : FilesBelow(QuarantineFolder())) ::unlink((folder + name).constData());
  }

  QString QuarantineFolder() const { return home_.DataHome() + QStringLiteral("/Morvelhaven Lab/Pylondex/quarantine"); }

  // Each quarantine file, complete, by the path it came from (as bytes), with its content. Names
  // are read as bytes: a threat's name need not be UTF-8, nor is its copy's.
  Files Quarantined() {
    Files copies;
    QTemporaryDir scratch;
    int n = 0;
    for (const auto& [name, bytes] : FilesBelow(QuarantineFolder())) {
      const QString copy = QuarantineFolder() + QLatin1Char('/') + platform::DecodeFileName(name);
      QString origin;
      EXPECT_TRUE(ReadQuarantineOrigin(copy, origin)) << "not a complete quarantine file: " << name.toStdString();
      const QByteArray plain = QByteArray::number(n++);
      EXPECT_EQ(ConvertQuarantineFile(scratch.path() + QLatin1Char('/') + QString::fromLatin1(plain), copy, false),
                convert::kWritten)
          << name.toStdString();
      copies[platform::NativePath(origin)] = FilesBelow(scratch.path())[plain];
    }
    return copies;
  }

  // A run ended within its time and memory, and every row names a path on one of the sticks.
  static void ExpectSane(const StickRun& run, std::initializer_list<const HostileStick*> sticks) {
    ASSERT_TRUE(run.ended) << "the run crashed or hung";
    EXPECT_LT(run.peakGrowthKiB, testing::kMemoryBoundKiB);
    for (const Row& row : run.rows) {
      const bool onAStick = std::any_of(sticks.begin(), sticks.end(), [&](const HostileStick* stick) {
        return row.path.startsWith(stick->Root() + QLatin1Char('/'));
      });
      EXPECT_TRUE(onAStick) << row.path.toStdString();
    }
  }
  static void ExpectSane(const StickRun& run, const HostileStick& stick) { ExpectSane(run, {&stick}); }

  // Nothing lost: each file that was on the stick (`before`) is still there whole (an autorun
  // file, perhaps moved aside), or has a complete quarantine copy; no row reads deleted while its
  // file is still on the stick (`after` read from `content`, the stick or what was kept of it).
  void ExpectNothingLost(const Files& before, const StickRun& run, const HostileStick& stick, const QString& content) {
    const Files after = FilesBelow(content);
    const Files copies = Quarantined();
    const QByteArray root = platform::NativePath(stick.Root()) + '/';
    for (const auto& [name, bytes] : before) {
      const auto still = after.find(name);
      const auto aside = after.find(name + ".ren");
      const bool onStick = (still != after.end() && still->second == bytes) ||
                           (IsMovedAsideKind(QLatin1Char('/') + platform::DecodeFileName(name)) && aside != after.end() &&
                            aside->second == bytes);
      // A copy's header holds its origin on one line: a line end in the name reads U+FFFD there.
      const QByteArray origin = root + QByteArray(name).replace('\r', "\xef\xbf\xbd").replace('\n', "\xef\xbf\xbd");
      const auto copy = copies.find(origin);
      const auto copyAside = copies.find(origin + ".ren");
      const bool copied = (copy != copies.end() && copy->second == bytes) ||
                          (copyAside != copies.end() && copyAside->second == bytes);
      EXPECT_TRUE(onStick || copied) << "lost: " << name.toStdString();
    }
    for (const auto& [origin, bytes] : copies) {
      EXPECT_TRUE(origin.startsWith(root)) << "a copy from elsewhere: " << origin.toStdString();
    }
    if (content != stick.Root()) return;  // pulled out: "not there" reads deleted
    for (const Row& row : run.rows) {
      const QByteArray name = platform::NativePath(row.path).mid(root.size());
      if (row.deleted) {
        EXPECT_EQ(after.count(name) + after.count(name + ".ren"), 0u) << "reads deleted but is still there: " << name.toStdString();
      }
    }
  }

  static QStringList Names(const StickRun& run, const HostileStick& stick) {
    QStringList names;
    for (const Row& row : run.rows) names.append(row.path.mid(stick.Root().size() + 1));
    return names;
  }
  static int DeletedCount(const StickRun& run) {
    return static_cast<int>(std::count_if(run.rows.begin(), run.rows.end(), [](const Row& row) { return row.deleted; }));
  }

  testing::TempHome home_;
  testing::FixtureSystem system_;
  bool dataDiskMounted_ = false;
};

bool Hidden(const QString& path, const QByteArray& content) {
  return testing::WriteFile(path, content) && testing::SetHidden(path);
}

QString At(const HostileStick& stick, const QString& name) { return stick.Root() + QLatin1Char('/') + name; }
QByteArray NativeAt(const HostileStick& stick, const QByteArray& name) {
  return platform::NativePath(stick.Root()) + '/' + name;
}

// The canary's files with their bytes, permissions, times and DOS attributes.
Files CanaryState(const QString& folder) {
  Files state = FilesBelow(folder);
  for (auto& [name, bytes] : state) {
    const QByteArray path = platform::NativePath(folder) + '/' + name;
    struct stat info {};
    ::lstat(path.constData(), &info);
    char attributes[64] = {};
    ::lgetxattr(path.constData(), "user.DOSATTRIB", attributes, sizeof attributes - 1);
    bytes += " | mode " + QByteArray::number(info.st_mode) + " | changed " + QByteArray::number(static_cast<qint64>(info.st_ctim.tv_nsec)) +
             QByteArray::number(static_cast<qint64>(info.st_ctim.tv_sec)) + " | " + attributes;
  }
  return state;
}

// Checks the canary beside the stick after the test, whatever happened.
class CanaryWatch {
 public:
  explicit CanaryWatch(const HostileStick& stick) : folder_(stick.Canary()), before_(CanaryState(folder_)) {}
  ~CanaryWatch() { EXPECT_EQ(CanaryState(folder_), before_) << "the canary beside the stick was touched"; }

 private:
  QString folder_;
  Files before_;
};

TEST_F(HostileSticks, AnOrdinaryStickIsCleanedWhole) {
  HostileStick stick(system_, QStringLiteral("ORDINARY"));
  const CanaryWatch canary(stick);
  ASSERT_TRUE(testing::FillOrdinary(stick.Root()));
  const Files before = FilesBelow(stick.Root());

  const StickRun examined = Examine(system_.Drives(), QString(stick.Letter()));
  ExpectSane(examined, stick);
  EXPECT_EQ(Names(examined, stick), (QStringList{QStringLiteral("autorun.inf"), QStringLiteral("photo.jpg.exe"),
                                                 QStringLiteral("setup.exe")}));
  EXPECT_EQ(DeletedCount(examined), 3);
  const StickRun scanned = Scan(system_.Drives(), QString(stick.Letter()));
  ExpectSane(scanned, stick);
  EXPECT_EQ(Names(scanned, stick), QStringList{QStringLiteral("docs/tool.vbs")});
  EXPECT_EQ(DeletedCount(scanned), 1);
  ExpectNothingLost(before, scanned, stick, stick.Root());
  EXPECT_EQ(FilesBelow(stick.Root()), (Files{{"docs/notes.txt", "kept"}}));
}

TEST_F(HostileSticks, ARootOfAHundredThousandEntries) {
  HostileStick stick(system_, QStringLiteral("CROWDED"));
  const CanaryWatch canary(stick);
  ASSERT_TRUE(testing::FillCrowdedRoot(stick.Root(), 100000));
  ASSERT_TRUE(Hidden(At(stick, QStringLiteral("run.exe")), "MZ run"));
  ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("autorun.inf")), "[autorun]\r\nopen=RUN.EXE\r\n"));

  const StickRun examined = Examine(system_.Drives(), QString(stick.Letter()));
  ExpectSane(examined, stick);
  EXPECT_EQ(Names(examined, stick), (QStringList{QStringLiteral("autorun.inf"), QStringLiteral("run.exe")}));
  EXPECT_EQ(DeletedCount(examined), 2);
  const StickRun scanned = Scan(system_.Drives(), QString(stick.Letter()));
  ExpectSane(scanned, stick);
  EXPECT_EQ(scanned.rows.size(), 10u);
  EXPECT_EQ(DeletedCount(scanned), 10);
  EXPECT_EQ(QDir(stick.Root()).entryList(QDir::Files).size(), 100000 - 10);
  std::printf("100,000 entries in the root: the examination grew by %lld KiB, the scan by %lld KiB\n",
              static_cast<long long>(examined.peakGrowthKiB), static_cast<long long>(scanned.peakGrowthKiB));
}

TEST_F(HostileSticks, ATreeTenThousandFoldersDeep) {
  HostileStick stick(system_, QStringLiteral("DEEP"));
  const CanaryWatch canary(stick);
  // A plain folder on the machine's disk takes long to fill and empty; a third is as far past the
  // longest path.
  const int kDepth = stick.IsMounted() ? 10000 : 3000;
  ASSERT_TRUE(testing::MakeDeepTree(stick.Root(), kDepth, "bottom.vbs", "WScript deep"));
  ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("d/d/near.vbs")), "WScript near"));

  const StickRun scanned = Scan(system_.Drives(), QString(stick.Letter()));
  ExpectSane(scanned, stick);
  ASSERT_EQ(scanned.rows.size(), 2u);
  for (const Row& row : scanned.rows) {
    if (row.path.endsWith(QStringLiteral("/near.vbs"))) {
      EXPECT_TRUE(row.deleted);
      continue;
    }
    EXPECT_GT(platform::NativePath(row.path).size(), 2 * kDepth);
    // Too deep for a path to reach, and for its copy to name where it came from: it can't be
    // quarantined, and its row must not read deleted while it is still there.
    EXPECT_FALSE(row.deleted) << "a threat too deep to delete reads deleted";
  }
  int fd = ::open(platform::NativePath(stick.Root()).constData(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < kDepth && fd >= 0; ++level) {
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  char content[32] = {};
  const int kept = ::openat(fd, "bottom.vbs", O_RDONLY);
  EXPECT_EQ(::read(kept, content, sizeof content), 12);
  EXPECT_STREQ(content, "WScript deep");
  ::close(kept);
  ::close(fd);
  EXPECT_TRUE(QDir(QuarantineFolder()).entryList(QDir::Files).contains(QStringLiteral("near.vbs.qua")));
  EXPECT_EQ(QDir(QuarantineFolder()).entryList(QDir::Files).size(), 1);
}

TEST_F(HostileSticks, LinkLoopsAndLinksOffTheStickAreNeverFollowed) {
  HostileStick stick(system_, QStringLiteral("LINKS"));
  const CanaryWatch canary(stick);
  const QByteArray canaryFolder = platform::NativePath(stick.Canary());
  ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("sub/real.vbs")), "WScript"));
  const std::pair<QByteArray, QByteArray> links[] = {
      {".", "self"},  {"..", "sub/up"}, {"../sub", "sub/loop"}, {canaryFolder, "away"},
      {canaryFolder + "/secret.exe", "secret.exe"}, {canaryFolder + "/secret.exe", "linked.vbs"},
      {canaryFolder + "/autorun.inf", "autorun.inf"}, {"../../../../../../../..", "root"},
  };
  for (const auto& [target, name] : links) ASSERT_EQ(::symlink(target.constData(), NativeAt(stick, name).constData()), 0);
  // A second autorun file of another letter case names the link to the canary's program.
  ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("AUTORUN.INF")), "[autorun]\r\nopen=secret.exe\r\nshellexecute=away\\secret.exe\r\n"));
  const Files before = FilesBelow(stick.Root());

  const StickRun examined = Examine(system_.Drives(), QString(stick.Letter()));
  ExpectSane(examined, stick);
  for (const Row& row : examined.rows) EXPECT_FALSE(row.path.contains(QStringLiteral("secret"))) << row.path.toStdString();
  const StickRun scanned = Scan(system_.Drives(), QString(stick.Letter()));
  ExpectSane(scanned, stick);
  EXPECT_EQ(Names(scanned, stick), QStringList{QStringLiteral("sub/real.vbs")});
  ExpectNothingLost(before, scanned, stick, stick.Root());
  // Every link is still there, still a link.
  for (const auto& [target, name] : links) {
    struct stat info {};
    EXPECT_TRUE(::lstat(NativeAt(stick, name).constData(), &info) == 0 && S_ISLNK(info.st_mode)) << name.toStdString();
  }
}

TEST_F(HostileSticks, NamesThatAreNotUtf8OrHoldControlCharacters) {
  HostileStick stick(system_, QStringLiteral("NAMES"));
  const CanaryWatch canary(stick);
  const QByteArray names[] = {
      "\xff\xfe\xe9t\xe9.exe",                 // not UTF-8
      "line\nbreak.exe",                       // a new line
      "\x1b[31mred.exe",                       // an escape sequence
      "photo\xe2\x80\xaegpj.exe",              // a right-to-left override: shows as "photoexe.jpg"
      "carriage\rreturn.exe",
  };
  for (const QByteArray& name : names) {
    const int fd = ::open(NativeAt(stick, name).constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << name.toStdString();
    ASSERT_EQ(::write(fd, name.constData(), static_cast<size_t>(name.size())), name.size());
    ASSERT_EQ(::fsetxattr(fd, "user.DOSATTRIB", "0x22", 4, 0), 0);
    ::close(fd);
    ASSERT_TRUE(QDir().mkpath(At(stick, QStringLiteral("sub"))));
    const int script = ::open(NativeAt(stick, "sub/" + name + ".vbs").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(::write(script, name.constData(), static_cast<size_t>(name.size())), name.size());
    ::close(script);
  }
  ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("autorun.inf")),
                                 "[autorun]\r\nopen=photo\xe2\x80\xaegpj.exe\r\nshellexecute=\xff\xfe\xe9t\xe9.exe\r\n"));
  const Files before = FilesBelow(stick.Root());

  const StickRun examined = Examine(system_.Drives(), QString(stick.Letter()));
  ExpectSane(examined, stick);
  // The autorun file and each hidden program, once each, by the very bytes of its name.
  ASSERT_EQ(examined.rows.size(), 1u + std::size(names));
  QList<QByteArray> listed;
  for (const Row& row : examined.rows) listed.append(platform::NativePath(row.path).mid(platform::NativePath(stick.Root()).size() + 1));
  for (const QByteArray& name : names) EXPECT_EQ(listed.count(name), 1) << name.toStdString();
  EXPECT_EQ(DeletedCount(examined), static_cast<int>(examined.rows.size()));

  const StickRun scanned = Scan(system_.Drives(), QString(stick.Letter()));
  ExpectSane(scanned, stick);
  EXPECT_EQ(scanned.rows.size(), std::size(names));
  EXPECT_EQ(DeletedCount(scanned), static_cast<int>(std::size(names)));
  ExpectNothingLost(before, scanned, stick, stick.Root());
  EXPECT_TRUE(FilesBelow(stick.Root()).empty());
}

// What stands where a file is expected.
enum class Object { Fifo, Socket, Device, Folder, Link, DanglingLink };

const char* NameOf(Object object) {
  switch (object) {
    case Object::Fifo: return "a FIFO";
    case Object::Socket: return "a socket";
    case Object::Device: return "a device";
    case Object::Folder: return "a folder";
    case Object::Link: return "a link to the canary";
    case Object::DanglingLink: return "a dangling link";
  }
  return "";
}

// Makes the object; false where this machine refuses it (a device node in a user namespace).
bool Make(Object object, const QByteArray& path, const QString& canary) {
  switch (object) {
    case Object::Fifo:
      return ::mkfifo(path.constData(), 0644) == 0;
    case Object::Socket: {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (static_cast<size_t>(path.size()) >= sizeof address.sun_path) return false;
      std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
      const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      return bound;
    }
    case Object::Device:
      // The zero device: a program that read it would never come to its end.
      return ::mknod(path.constData(), S_IFCHR | 0644, ::makedev(1, 5)) == 0;
    case Object::Folder:
      return ::mkdir(path.constData(), 0755) == 0 && testing::WriteFile(platform::DecodeFileName(path) + QStringLiteral("/inside.txt"), "x");
    case Object::Link:
      return ::symlink(platform::NativePath(canary + QStringLiteral("/secret.exe")).constData(), path.constData()) == 0;
    case Object::DanglingLink:
      return ::symlink("nowhere.exe", path.constData()) == 0;
  }
  return false;
}

mode_t TypeOf(const QByteArray& path) {
  struct stat info {};
  return ::lstat(path.constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

class ObjectsWhereAFileIsExpected : public HostileSticks, public ::testing::WithParamInterface<Object> {};

TEST_P(ObjectsWhereAFileIsExpected, AreNeitherOpenedNorReportedDeleted) {
  const Object object = GetParam();
  // One stick whose autorun file is the object; one whose autorun names the object and holds it as
  // a program of its root and of a folder.
  HostileStick named(system_, QStringLiteral("NAMED"));
  HostileStick holding(system_, QStringLiteral("HOLDING"));
  const CanaryWatch canary1(named);
  const CanaryWatch canary2(holding);
  const QByteArray autorun = NativeAt(named, "autorun.inf");
  const QByteArray objects[] = {NativeAt(holding, "run.exe"), NativeAt(holding, ".hidden.com"), NativeAt(holding, "sub/tool.vbs")};
  ASSERT_TRUE(QDir().mkpath(At(holding, QStringLiteral("sub"))));
  if (!Make(object, autorun, named.Canary())) GTEST_SKIP() << "this machine refuses to make " << NameOf(object);
  for (const QByteArray& path : objects) ASSERT_TRUE(Make(object, path, holding.Canary()));
  ASSERT_TRUE(testing::WriteFile(At(holding, QStringLiteral("autorun.inf")),
                                 "[autorun]\r\nopen=run.exe\r\nshellexecute=.hidden.com\r\nshell\\open\\command=sub\\tool.vbs\r\n"));
  const mode_t type = TypeOf(autorun);

  const QString letters = QString(named.Letter()) + holding.Letter();
  const StickRun examined = Examine(system_.Drives(), letters);
  ExpectSane(examined, {&named, &holding});
  for (const Row& row : examined.rows) {
    const bool theAutorunFile = row.path == At(holding, QStringLiteral("autorun.inf"));
    // A regular autorun file goes; whatever else is listed is no file and can't go.
    EXPECT_EQ(row.deleted, theAutorunFile) << row.path.toStdString();
  }
  const StickRun scanned = Scan(system_.Drives(), letters);
  ASSERT_TRUE(scanned.ended) << "the scan crashed or hung";
  EXPECT_TRUE(scanned.rows.empty());  // the walk lists regular files only

  // Every object is still there as what it was, wherever the examination moved it.
  EXPECT_EQ(TypeOf(autorun) | TypeOf(autorun + ".ren"), type) << NameOf(object);
  for (const QByteArray& path : objects) EXPECT_EQ(TypeOf(path), type) << path.toStdString();
  EXPECT_TRUE(QDir(QuarantineFolder()).entryList(QDir::Files) == QStringList{QStringLiteral("autorun.inf.ren.qua")});
}

std::string TestNameOf(const ::testing::TestParamInfo<Object>& object) {
  static const char* const kNames[] = {"Fifo", "Socket", "Device", "Folder", "Link", "DanglingLink"};
  return kNames[static_cast<int>(object.param)];
}

INSTANTIATE_TEST_SUITE_P(, ObjectsWhereAFileIsExpected,
                         ::testing::Values(Object::Fifo, Object::Socket, Object::Device, Object::Folder, Object::Link,
                                           Object::DanglingLink),
                         TestNameOf);

// Linux autorun files that are no files (the program file and the autoopen file each a FIFO, a
// socket, a device, a folder or a link): never opened, never read through, and never reported
// deleted; each stays what it was, wherever it was moved.
TEST_P(ObjectsWhereAFileIsExpected, AsLinuxAutorunFilesAreNeitherOpenedNorReportedDeleted) {
  const Object object = GetParam();
  HostileStick stick(system_, QStringLiteral("LINUX"));
  const CanaryWatch canary(stick);
  const QByteArray objects[] = {NativeAt(stick, "autorun.sh"), NativeAt(stick, ".autoopen")};
  for (const QByteArray& path : objects) {
    if (!Make(object, path, stick.Canary())) GTEST_SKIP() << "this machine refuses to make " << NameOf(object);
  }
  ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("run.exe")), "MZ"));
  const mode_t type = TypeOf(objects[0]);

  const QString letters(stick.Letter());
  for (const StickRun& run : {Examine(system_.Drives(), letters), Scan(system_.Drives(), letters)}) {
    ExpectSane(run, stick);
    for (const Row& row : run.rows) EXPECT_FALSE(row.deleted) << row.path.toStdString();
  }
  for (const QByteArray& path : objects) EXPECT_EQ(TypeOf(path) | TypeOf(path + ".ren"), type) << path.toStdString();
  EXPECT_TRUE(QFile::exists(At(stick, QStringLiteral("run.exe"))));  // nothing named it
  EXPECT_TRUE(QDir(QuarantineFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(HostileSticks, GiganticAutoopenFilesAreReadOnlyAtTheirStart) {
  struct Case {
    const char* name;
    QByteArray start;
    bool targetSeen;
  };
  const Case cases[] = {
      {"sparse, 4 GiB, the name first", "run.exe\n", true},
      {"a first line of 8 MiB", QByteArray(8 << 20, 'a') + "\nrun.exe\n", false},
      {"NULs before the name", QByteArray(4096, '\0') + "run.exe\n", false},
  };
  int label = 0;
  for (const Case& giant : cases) {
    SCOPED_TRACE(giant.name);
    HostileStick stick(system_, QStringLiteral("OPEN%1").arg(label++), 64LL << 20);
    const CanaryWatch canary(stick);
    const int fd = ::open(NativeAt(stick, "autoopen").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(::write(fd, giant.start.constData(), static_cast<size_t>(giant.start.size())), giant.start.size());
    ASSERT_EQ(::ftruncate(fd, 4LL << 30), 0);
    ::close(fd);
    ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("run.exe")), "MZ run"));
    const Files before = FilesBelow(stick.Root());

    const StickRun examined = Examine(system_.Drives(), QString(stick.Letter()));
    ExpectSane(examined, stick);
    QStringList expected{QStringLiteral("autoopen")};
    if (giant.targetSeen) expected.append(QStringLiteral("run.exe"));
    EXPECT_EQ(Names(examined, stick), expected);
    ExpectNothingLost(before, examined, stick, stick.Root());
    for (const QString& name : QDir(QuarantineFolder()).entryList(QDir::Files)) QFile::remove(QuarantineFolder() + QLatin1Char('/') + name);
    system_.RemoveVolume(stick.Root());
  }
}

struct GiantCase {
  const char* name;
  std::function<bool(int fd)> write;
  bool targetSeen;  // the key naming run.exe lies within what is read
};

bool WriteAll(int fd, const QByteArray& bytes) { return ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size(); }

TEST_F(HostileSticks, GiganticAndBinaryAutorunFiles) {
  const QByteArray key = "\r\n[autorun]\r\nopen=run.exe\r\n";
  const GiantCase cases[] = {
      {"sparse, 4 GiB", [&](int fd) { return WriteAll(fd, key) && ::ftruncate(fd, 4LL << 30) == 0; }, true},
      {"random bytes, the key beyond the first mebibyte",
       [&](int fd) {
         QByteArray noise(3 << 20, '\0');
         QRandomGenerator generator(13);
         for (char& byte : noise) byte = static_cast<char>(generator.bounded(256));
         return WriteAll(fd, noise + key);
       },
       false},
      {"NULs, then the key", [&](int fd) { return WriteAll(fd, QByteArray(4096, '\0') + key + QByteArray(2 << 20, '\0')); }, true},
      {"UTF-16 without a byte-order mark",
       [&](int fd) {
         const QString text = QString::fromLatin1(key);
         return WriteAll(fd, QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
       },
       false},
      {"one line of 8 MiB", [&](int fd) { return WriteAll(fd, "[autorun]\r\nopen=" + QByteArray(8 << 20, 'a') + key); }, false},
  };
  int label = 0;
  for (const GiantCase& giant : cases) {
    SCOPED_TRACE(giant.name);
    HostileStick stick(system_, QStringLiteral("GIANT%1").arg(label++), 64LL << 20);
    const CanaryWatch canary(stick);
    const int fd = ::open(NativeAt(stick, "autorun.inf").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_TRUE(giant.write(fd));
    ::close(fd);
    ASSERT_TRUE(Hidden(At(stick, QStringLiteral("sub/run.exe")), "MZ not in the root"));
    ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("run.exe")), "MZ run"));
    const Files before = FilesBelow(stick.Root());

    // Without a disk of its own, the quarantine may not grow without bound on the machine's disk.
    const StickRun examined = Examine(system_.Drives(), QString(stick.Letter()), [this] {
      if (dataDiskMounted_) return;
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit bound{256 << 20, 256 << 20};
      ::setrlimit(RLIMIT_FSIZE, &bound);
    });
    ExpectSane(examined, stick);
    QStringList expected{QStringLiteral("autorun.inf")};
    if (giant.targetSeen) expected.append(QStringLiteral("run.exe"));
    EXPECT_EQ(Names(examined, stick), expected);
    ExpectNothingLost(before, examined, stick, stick.Root());
    for (const QString& name : QDir(QuarantineFolder()).entryList(QDir::Files)) QFile::remove(QuarantineFolder() + QLatin1Char('/') + name);
    system_.RemoveVolume(stick.Root());
  }
}

TEST_F(HostileSticks, AStickPulledOutDuringTheExamination) {
  HostileStick stick(system_, QStringLiteral("PULLED"));
  const CanaryWatch canary(stick);
  const int root = ::open(platform::NativePath(stick.Root()).constData(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < 5000; ++i) {
    const QByteArray name = "file" + QByteArray::number(i) + ".exe";
    const int fd = ::openat(root, name.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(::fsetxattr(fd, "user.DOSATTRIB", "0x22", 4, 0), 0);
    ::close(fd);
  }
  ::close(root);
  ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("autorun.inf")), "[autorun]\r\nopen=file1.exe\r\n"));
  const Files before = FilesBelow(stick.Root());
  const QByteArray movedAside = NativeAt(stick, "autorun.inf.ren");

  // Pulled out as soon as the autorun file has been moved aside, while the root is being read.
  const StickRun examined = Examine(system_.Drives(), QString(stick.Letter()), [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::access(movedAside.constData(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    stick.PullOut();
  });
  ExpectSane(examined, stick);
  ASSERT_FALSE(examined.rows.empty());
  EXPECT_EQ(Names(examined, stick).front(), QStringLiteral("autorun.inf"));
  std::printf("pulled out during the examination: %zu rows, %d read deleted\n", examined.rows.size(), DeletedCount(examined));
  ExpectNothingLost(before, examined, stick, stick.Kept());
}

TEST_F(HostileSticks, AStickPulledOutDuringTheScan) {
  HostileStick stick(system_, QStringLiteral("PULLED"));
  const CanaryWatch canary(stick);
  for (int folder = 0; folder < 20; ++folder) {
    for (int file = 0; file < 50; ++file)
      ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("f%1/t%2.vbs").arg(folder).arg(file)), "WScript"));
  }
  const Files before = FilesBelow(stick.Root());
  const StickRun scanned = Scan(system_.Drives(), QString(stick.Letter()), [&](int finding) {
    if (finding == 120) stick.PullOut();
  });
  ExpectSane(scanned, stick);
  // What the walk still had open goes on being read; nothing beyond the stick.
  EXPECT_GE(scanned.rows.size(), 120u);
  EXPECT_LE(scanned.rows.size(), 1000u);
  ExpectNothingLost(before, scanned, stick, stick.Kept());
}

TEST_F(HostileSticks, AReadOnlyStick) {
  HostileStick stick(system_, QStringLiteral("READONLY"));
  const CanaryWatch canary(stick);
  ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("autorun.inf")), "[autorun]\r\nopen=setup.exe\r\n"));
  ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("setup.exe")), "MZ setup"));
  ASSERT_TRUE(Hidden(At(stick, QStringLiteral("run.exe")), "MZ run"));
  ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("deep/tool.vbs")), "WScript"));
  const Files before = FilesBelow(stick.Root());
  std::vector<std::unique_ptr<testing::Immutable>> locks;
  if (!stick.MakeReadOnly()) {
    // A plain folder: every name held in place instead.
    for (const QString& name : {QStringLiteral("autorun.inf"), QStringLiteral("setup.exe"), QStringLiteral("run.exe"),
                                QStringLiteral("deep/tool.vbs"), QStringLiteral("deep"), QString()})
      locks.push_back(std::make_unique<testing::Immutable>(stick.Root() + (name.isEmpty() ? QString() : QLatin1Char('/') + name)));
    if (!locks.back()->IsSet()) GTEST_SKIP() << "this machine can make the stick neither read-only nor immutable";
  }

  const StickRun examined = Examine(system_.Drives(), QString(stick.Letter()));
  ExpectSane(examined, stick);
  EXPECT_EQ(Names(examined, stick), (QStringList{QStringLiteral("autorun.inf"), QStringLiteral("run.exe"), QStringLiteral("setup.exe")}));
  EXPECT_EQ(DeletedCount(examined), 0);
  const StickRun scanned = Scan(system_.Drives(), QString(stick.Letter()));
  ExpectSane(scanned, stick);
  EXPECT_EQ(Names(scanned, stick).size(), 2);
  EXPECT_EQ(DeletedCount(scanned), 0);
  // Not even renamed; and no copy is left of what stayed.
  EXPECT_EQ(FilesBelow(stick.Root()), before);
  EXPECT_TRUE(QDir(QuarantineFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(HostileSticks, AFullQuarantineDisk) {
  HostileStick stick(system_, QStringLiteral("FULL"));
  const CanaryWatch canary(stick);
  ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("autorun.inf")), "[autorun]\r\nopen=setup.exe\r\n"));
  ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("setup.exe")), QByteArray(1 << 20, 'M')));
  ASSERT_TRUE(Hidden(At(stick, QStringLiteral("run.exe")), "MZ run"));
  ASSERT_TRUE(testing::WriteFile(At(stick, QStringLiteral("deep/tool.vbs")), "WScript"));
  const Files before = FilesBelow(stick.Root());
  ASSERT_TRUE(QDir().mkpath(QuarantineFolder()));
  // The disk of the user's data, full to the last byte; without one, no file may grow at all.
  const bool full = dataDiskMounted_ && testing::FillDisk(home_.DataHome());
  const auto limitFiles = [full] {
    if (full) return;
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &none);
  };
  std::printf("the quarantine disk: %s\n", full ? "a full tmpfs" : "a file size limit of 0 bytes");

  const StickRun examined = Examine(system_.Drives(), QString(stick.Letter()), limitFiles);
  ExpectSane(examined, stick);
  EXPECT_EQ(Names(examined, stick), (QStringList{QStringLiteral("autorun.inf"), QStringLiteral("run.exe"), QStringLiteral("setup.exe")}));
  EXPECT_EQ(DeletedCount(examined), 0);
  const StickRun scanned = Decode(testing::RunWatchedChild(kWatchdogSeconds, [&] {
    limitFiles();
    const std::atomic<bool> scanning{true};
    QStringList threats;
    WalkDrives(system_.Drives(), QString(stick.Letter()), scanning, [&](const QString& path) {
      threats.append(path);
      return true;
    });
    return Encode(threats, DeleteAll(system_.Drives(), threats, QString(stick.Letter())));
  }));
  ExpectSane(scanned, stick);
  EXPECT_EQ(Names(scanned, stick), (QStringList{QStringLiteral("run.exe"), QStringLiteral("deep/tool.vbs")}));
  EXPECT_EQ(DeletedCount(scanned), 0);
  // Whole on the stick, the autorun file moved aside; nothing half-written in the quarantine.
  Files expected = before;
  expected["autorun.inf.ren"] = expected["autorun.inf"];
  expected.erase("autorun.inf");
  EXPECT_EQ(FilesBelow(stick.Root()), expected);
  EXPECT_TRUE(QDir(QuarantineFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace pylondex
