// pylondex-scan over the scan benchmark's stick (100,000 files in 5,000 folders) against
// `find DIR -type f` over the same tree, each a process of its own with its output going nowhere,
// side by side in the same run: with the tree in the page cache (after a warm-up, median of the
// rounds) and with it dropped before each run (root only: /proc/sys/vm/drop_caches; the order of
// the two alternates from round to round). Prints both times, their ratio and the program's peak
// resident memory, which wait4 reports for each child.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/child_run.h"
#include "bench/detect/scan_stick.h"
#include "bench/timing.h"
#include "platform/files/native_path.h"

using namespace pylondex;
using bench::ChildRun;
using bench::Median;
using bench::Milliseconds;
using bench::TimeProgram;

namespace {

constexpr int kWarmRounds = 9;
constexpr int kColdRounds = 3;

// Empties the page cache, dentries and inodes; false when that isn't allowed (not root).
bool DropCaches() {
  ::sync();
  const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, "3\n", 2) == 2;
  ::close(fd);
  return written;
}

}  // namespace

int main() {
  // No signature checks: the machine's own clamd, if any, would check every file, which find
  // does not do.
  ::setenv("PYLONDEX_CLAMD_SOCKET", "/nonexistent/clamd.sock", 1);
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
  // On the machine's own disk, not a tmpfs: its cache can be dropped.
  QTemporaryDir stick(QStringLiteral("/var/tmp/pylondex-scan-bench-XXXXXX"));
  if (!stick.isValid()) return std::fprintf(stderr, "scan_program: no folder for the stick\n"), 1;
  const int made = bench::FillScanStick(stick.path());
  const QByteArray root = platform::NativePath(stick.path());
  const std::vector<const char*> scan = {PYLONDEX_SCAN, root.constData()};
  const std::vector<const char*> find = {"find", root.constData(), "-type", "f"};

  // The warm-up reads the tree into the cache; the findings are those made, a line each.
  const QByteArray findings = platform::NativePath(stick.path()) + ".findings";
  const ChildRun first = TimeProgram(scan, findings.constData());
  TimeProgram(find);
  QFile listed(QString::fromUtf8(findings));
  const qsizetype lines = listed.open(QIODevice::ReadOnly) ? listed.readAll().count('\n') : -1;
  listed.remove();
  if (first.status != 1 || lines != made) {
    return std::fprintf(stderr, "scan_program: pylondex-scan ended with %d, %lld findings of %d\n", first.status,
                        static_cast<long long>(lines), made),
           1;
  }

  std::vector<double> scans;
  std::vector<double> finds;
  long peakKiB = first.peakKiB;
  for (int round = 0; round < kWarmRounds; ++round) {
    const ChildRun one = TimeProgram(scan);
    scans.push_back(one.ms);
    peakKiB = std::max(peakKiB, one.peakKiB);
    finds.push_back(TimeProgram(find).ms);
  }
  const double scanMs = Median(scans);
  const double findMs = Median(finds);
  std::printf("scan_program: %d files in %d folders, %d threats made\n", bench::kStickFiles, bench::kStickFolders, made);
  std::printf("scan_program: warm: pylondex-scan %.1f ms, find -type f %.1f ms (median of %d rounds), ratio %.2f (target: at most 1)\n",
              scanMs, findMs, kWarmRounds, scanMs / findMs);

  std::vector<double> coldScans;
  std::vector<double> coldFinds;
  for (int round = 0; round < kColdRounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool scanTurn = (turn == 0) == (round % 2 == 0);
      if (!DropCaches()) {
        std::printf("scan_program: cold: not measured, the caches can't be dropped (needs root)\n");
        round = kColdRounds;
        break;
      }
      const ChildRun one = TimeProgram(scanTurn ? scan : find);
      (scanTurn ? coldScans : coldFinds).push_back(one.ms);
      if (scanTurn) peakKiB = std::max(peakKiB, one.peakKiB);
    }
  }
  if (!coldScans.empty() && coldScans.size() == coldFinds.size()) {
    const double coldScan = Median(coldScans);
    const double coldFind = Median(coldFinds);
    std::printf("scan_program: cold: pylondex-scan %.1f ms, find -type f %.1f ms (median of %d rounds), ratio %.2f (target: at most 1)\n",
                coldScan, coldFind, static_cast<int>(coldScans.size()), coldScan / coldFind);
  }
  std::printf("scan_program: peak resident memory of pylondex-scan %.1f MiB (target: under 20)\n", static_cast<double>(peakKiB) / 1024);
  return 0;
}
