// Analysing a stick's autorun.inf: a small one naming six targets, against the same lines at the
// start of a 4 GiB file (a sparse one: the rest is a hole, so it costs no disk). Times
// CollectAutorunTargets alone and the whole ExamineDrives, and prints both pairs and their ratios.
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/timing.h"
#include "detect/autorun.h"
#include "detect/examination.h"
#include "platform/files/native_path.h"
#include "tests/support/fixture_drive.h"

using namespace pylondex;
using bench::Median;
using bench::Milliseconds;

namespace {

constexpr int kRounds = 15;
constexpr qint64 kHugeSize = qint64{4} << 30;
constexpr int kTargets = 6;
const QString kSuffix = kRenameSuffix.toString();
const QByteArray kAutorun =
    "[AutoRun]\nopen=tool0.exe\nshellexecute=tool1.exe /q\nshell=go\nshell\\go\\command=tool2.exe\n"
    "shell\\open\\command=tool3.exe\nshell\\explore\\command=tool4.exe\nshell\\autoplay\\command=tool5.exe\n";

// A fresh autorun.inf under its own name, stretched to `size` bytes when that is larger.
bool PlantAutorun(const QString& path, qint64 size) {
  QFile::remove(path + kSuffix);
  if (!testing::WriteFile(path, kAutorun)) return false;
  return size <= kAutorun.size() || ::truncate(platform::NativePath(path).constData(), size) == 0;
}

struct Timing {
  double collectMs = 0;
  double examineMs = 0;
  bool ok = true;  // every round planted its file and found every target
};

Timing Measure(const platform::DriveTable& drives, const QString& root, const QString& letters, qint64 size) {
  const QString autorun = root + QStringLiteral("/autorun.inf");
  std::vector<double> collect;
  std::vector<double> examine;
  Timing timing;
  for (int round = 0; round < kRounds; ++round) {
    timing.ok = PlantAutorun(autorun, size) && timing.ok;
    QStringList targets;
    auto start = std::chrono::steady_clock::now();
    CollectAutorunTargets(autorun, targets);
    collect.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
    timing.ok = timing.ok && targets.size() == kTargets;

    QStringList threats;
    start = std::chrono::steady_clock::now();
    ExamineDrives(drives, threats, kSuffix, letters);
    examine.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
    timing.ok = timing.ok && threats.size() == 1 + kTargets;
  }
  timing.collectMs = Median(collect);
  timing.examineMs = Median(examine);
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::FixtureSystem system;
  const QString root = system.AddVolume(QStringLiteral("BENCH"));
  for (int i = 0; i < kTargets; ++i) testing::WriteFile(root + QStringLiteral("/tool%1.exe").arg(i), "MZ");
  const QString letters(system.LetterOf(root));

  const Timing small = Measure(system.Drives(), root, letters, kAutorun.size());
  const Timing huge = Measure(system.Drives(), root, letters, kHugeSize);
  QFile::remove(root + QStringLiteral("/autorun.inf") + kSuffix);

  std::printf("autorun_bench: CollectAutorunTargets %.3f ms on %lld bytes, %.3f ms on 4 GiB (ratio %.2f)\n",
              small.collectMs, static_cast<long long>(kAutorun.size()), huge.collectMs, huge.collectMs / small.collectMs);
  std::printf("autorun_bench: ExamineDrives %.3f ms on %lld bytes, %.3f ms on 4 GiB (ratio %.2f)\n", small.examineMs,
              static_cast<long long>(kAutorun.size()), huge.examineMs, huge.examineMs / small.examineMs);
  std::printf("autorun_bench: medians of %d rounds; every target found: %s\n", kRounds,
              small.ok && huge.ok ? "yes" : "no");
  return small.ok && huge.ok ? 0 : 1;
}
