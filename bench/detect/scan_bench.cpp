// The scan's walk over a stick of 100,000 files in 5,000 folders (1,000 threats, half of them
// hidden programs, and 1,000 visible programs that cost an attribute read each) against
// `find DIR -type f` over the same tree, in the same run, each after a warm-up. Prints both times,
// their ratio and the walk's peak memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/timing.h"
#include "detect/scan_walk.h"
#include "platform/native_path.h"
#include "tests/support/fixture_drive.h"

extern char** environ;

using namespace pylondex;
using bench::Median;
using bench::Milliseconds;

namespace {

constexpr int kTopFolders = 50;
constexpr int kFoldersEach = 99;  // below each top folder: 50 + 50 * 99 = 5,000 folders
constexpr int kFilesPerFolder = 20;
constexpr int kThreats = 1000;
constexpr int kVisiblePrograms = 1000;
constexpr int kRounds = 7;

const char* const kHiddenKinds[] = {"exe", "com", "bat", "cmd"};
const char* const kVisibleKinds[] = {"vbs", "pif", "vb", "vbe"};
const char* const kOrdinary[] = {"IMG_%05d.JPG", "report %d.docx", "song-%d.mp3", "notes_%d.txt", "scan%d.pdf"};

void MakeFile(const QByteArray& path) { ::close(::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)); }

// Fills the stick; answers the number of threats made.
int Fill(const QString& root) {
  std::vector<QByteArray> folders;
  for (int top = 0; top < kTopFolders; ++top) {
    const QByteArray folder = platform::NativePath(root) + "/Folder " + QByteArray::number(top);
    ::mkdir(folder.constData(), 0755);
    folders.push_back(folder);
    for (int sub = 0; sub < kFoldersEach; ++sub) {
      const QByteArray inner = folder + "/sub" + QByteArray::number(sub);
      ::mkdir(inner.constData(), 0755);
      folders.push_back(inner);
    }
  }
  const int files = static_cast<int>(folders.size()) * kFilesPerFolder;
  const int threatEvery = files / kThreats;
  const int programEvery = files / kVisiblePrograms;
  int threats = 0;
  for (int i = 0; i < files; ++i) {
    const QByteArray& folder = folders[static_cast<size_t>(i / kFilesPerFolder)];
    QByteArray name;
    if (i % threatEvery == 0) {
      const bool hidden = (i / threatEvery) % 2 == 0;
      name = QByteArray("threat") + QByteArray::number(i) + '.' + (hidden ? kHiddenKinds : kVisibleKinds)[i % 4];
      MakeFile(folder + '/' + name);
      if (hidden) testing::SetHidden(platform::DecodeFileName(folder + '/' + name));
      ++threats;
      continue;
    }
    if (i % programEvery == 1) {
      name = QByteArray("Setup") + QByteArray::number(i) + ".exe";  // visible: no threat, one attribute read
    } else {
      name = QString::asprintf(kOrdinary[i % 5], i).toUtf8();
    }
    MakeFile(folder + '/' + name);
  }
  return threats;
}

double TimeFind(const QByteArray& root) {
  const char* argv[] = {"find", root.constData(), "-type", "f", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double ms = Milliseconds(std::chrono::steady_clock::now() - start);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// A line of /proc/self/status, in kibibytes.
long StatusKiB(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(static_cast<qsizetype>(std::strlen(key))).trimmed().split(' ').front().toLong();
  }
  return -1;
}

// Starts the peak of the resident set afresh.
void ResetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::FixtureSystem system;
  const QString root = system.AddVolume(QStringLiteral("BENCH"));
  const int made = Fill(root);
  const QString letters(system.LetterOf(root));
  const QByteArray nativeRoot = platform::NativePath(root);

  const std::atomic<bool> scanning{true};
  QStringList found;
  const auto walk = [&] {
    found.clear();
    const auto start = std::chrono::steady_clock::now();
    WalkDrives(letters, scanning, [&](const QString& path) {
      found.append(path);
      return true;
    });
    return Milliseconds(std::chrono::steady_clock::now() - start);
  };

  // Warm-up: both read the tree once, so both find it in the cache.
  walk();
  if (TimeFind(nativeRoot) < 0) {
    std::fprintf(stderr, "scan_walk: find could not be run\n");
    return 1;
  }
  std::vector<double> walks;
  std::vector<double> finds;
  const long before = StatusKiB("VmRSS:");
  ResetPeak();
  for (int round = 0; round < kRounds; ++round) {
    walks.push_back(walk());
    finds.push_back(TimeFind(nativeRoot));
  }
  const long peak = StatusKiB("VmHWM:");

  const double walkMs = Median(walks);
  const double findMs = Median(finds);
  std::printf("scan_walk: %d files in %d folders, %d threats made (half hidden), %d found\n",
              kTopFolders * (1 + kFoldersEach) * kFilesPerFolder, kTopFolders * (1 + kFoldersEach), made,
              static_cast<int>(found.size()));
  std::printf("scan_walk: WalkDrives %.1f ms, find -type f %.1f ms (median of %d rounds)\n", walkMs, findMs, kRounds);
  std::printf("scan_walk: ratio %.2f (target: at most 1.2)\n", walkMs / findMs);
  std::printf("scan_walk: peak resident memory %.1f MiB during the walks (%.1f MiB before)\n", static_cast<double>(peak) / 1024,
              static_cast<double>(before) / 1024);
  return found.size() == made ? 0 : 1;
}
