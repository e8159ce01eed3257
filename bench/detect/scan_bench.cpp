// The scan's walk over a stick of 100,000 files in 5,000 folders (1,000 threats, half of them
// hidden programs, and 1,000 visible programs that cost an attribute read each) against
// `find DIR -type f` over the same tree, in the same run, each after a warm-up. Prints both times,
// their ratio and the walk's peak memory.
// Then the scan with signature checks, through a clamd of the benchmark's own with a small
// database (a body and a hash signature; 100 files of the tree carry the body), against
// `clamdscan --fdpass` over the same tree with the same clamd, in the same run: files per second
// of each and what each found.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/child_run.h"
#include "bench/detect/scan_stick.h"
#include "bench/timing.h"
#include "detect/scan_walk.h"
#include "detect/signature_check.h"
#include "platform/files/native_path.h"
#include "tests/support/clamd_fixture.h"
#include "tests/support/fixture_drive.h"

extern char** environ;

using namespace pylondex;
using bench::Median;
using bench::Milliseconds;

namespace {

constexpr int kRounds = 7;
constexpr int kClamdRounds = 3;

double TimeFind(const QByteArray& root) {
  const bench::ChildRun run = bench::TimeProgram({"find", root.constData(), "-type", "f"});
  return run.status == 0 ? run.ms : -1;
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

// One run of `clamdscan --fdpass` over the tree with the benchmark's clamd: its time in
// milliseconds (negative when it failed) and the files it found.
double TimeClamdscan(const testing::ClamdFixture& clamd, const QString& root, int& found) {
  QProcess clamdscan;
  const auto start = std::chrono::steady_clock::now();
  clamdscan.start(QStringLiteral("clamdscan"), {QStringLiteral("-c"), clamd.ConfigFile(), QStringLiteral("--fdpass"),
                                                QStringLiteral("--no-summary"), QStringLiteral("--infected"), root});
  if (!clamdscan.waitForStarted() || !clamdscan.waitForFinished(-1)) return -1;
  const double ms = Milliseconds(std::chrono::steady_clock::now() - start);
  found = static_cast<int>(clamdscan.readAllStandardOutput().count(" FOUND\n"));
  // 0: nothing found, 1: something found; anything else is an error.
  return clamdscan.exitStatus() == QProcess::NormalExit && clamdscan.exitCode() <= 1 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::FixtureSystem system;
  const QString root = system.AddVolume(QStringLiteral("BENCH"));
  const int made = bench::FillScanStick(root);
  const QString letters(system.LetterOf(root));
  const QByteArray nativeRoot = platform::NativePath(root);

  const std::atomic<bool> scanning{true};
  QStringList found;
  const auto walk = [&] {
    found.clear();
    const auto start = std::chrono::steady_clock::now();
    WalkDrives(system.Drives(), letters, scanning, [&](const QString& path) {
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
              bench::kStickFiles, bench::kStickFolders, made,
              static_cast<int>(found.size()));
  std::printf("scan_walk: WalkDrives %.1f ms, find -type f %.1f ms (median of %d rounds)\n", walkMs, findMs, kRounds);
  std::printf("scan_walk: ratio %.2f (target: at most 1.2)\n", walkMs / findMs);
  std::printf("scan_walk: peak resident memory %.1f MiB during the walks (%.1f MiB before)\n", static_cast<double>(peak) / 1024,
              static_cast<double>(before) / 1024);
  if (found.size() != made) return 1;

  testing::ClamdFixture clamd;
  if (!clamd.Start()) return std::fprintf(stderr, "scan_clamd: clamd did not start: %s\n", qPrintable(clamd.Output())), 1;
  const int files = bench::kStickFiles;
  int known = 0;
  const auto scan = [&] {
    known = 0;
    SignatureCheck signatures([&](const QString&, const QString&) { ++known; }, kSignatureTimeout, clamd.Socket());
    const auto start = std::chrono::steady_clock::now();
    signatures.Start();
    ScanExtras extras;
    extras.signatures = &signatures;
    WalkDrives(system.Drives(), letters, scanning, [](const QString&) { return true; }, extras);
    const bool ok = signatures.Finish() == SignatureState::On && signatures.Unchecked() == 0;
    const double ms = Milliseconds(std::chrono::steady_clock::now() - start);
    return ok ? ms : -1;
  };
  int clamdscanFound = 0;
  std::vector<double> scans;
  std::vector<double> clamdscans;
  for (int round = 0; round < kClamdRounds; ++round) {
    scans.push_back(scan());
    clamdscans.push_back(TimeClamdscan(clamd, root, clamdscanFound));
    if (scans.back() < 0 || clamdscans.back() < 0) {
      return std::fprintf(stderr, "scan_clamd: round %d failed (scan %.0f, clamdscan %.0f)\n", round, scans.back(),
                          clamdscans.back()),
             1;
    }
  }
  const double scanMs = Median(scans);
  const double clamdscanMs = Median(clamdscans);
  const double scanRate = files / (scanMs / 1000);
  const double clamdscanRate = files / (clamdscanMs / 1000);
  std::printf("scan_clamd: %d files, scan with signatures %.0f ms (%.0f files/s, %d known), "
              "clamdscan --fdpass %.0f ms (%.0f files/s, %d found) (median of %d rounds)\n",
              files, scanMs, scanRate, known, clamdscanMs, clamdscanRate, clamdscanFound, kClamdRounds);
  std::printf("scan_clamd: files per second, scan / clamdscan: %.2f (target: at least 1)\n", scanRate / clamdscanRate);
  return known == clamdscanFound ? 0 : 1;
}
