// The examination and the scan over the largest hostile sticks beside an ordinary stick: a root of
// 100,000 entries, a tree 10,000 folders deep and a sparse autorun file of 4 GiB. Each run goes in a
// child process of its own, so that each peak of resident memory is that run's alone; it is given
// above what the child started with. Prints the median time of the rounds and the highest peak.
// Each stick is a tmpfs in a private mount namespace where the machine allows it (as in the tests),
// so the figures are the program's own work, not a disk's.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <atomic>
#include <functional>
#include <vector>

#include "bench/timing.h"
#include "detect/autorun.h"
#include "detect/examination.h"
#include "detect/scan_walk.h"
#include "platform/files/native_path.h"
#include "tests/support/child_process.h"
#include "tests/support/hostile_stick.h"
#include "tests/support/temp_home.h"

using namespace pylondex;
using bench::Median;
using bench::Milliseconds;

namespace {

constexpr int kWatchdogSeconds = 600;

struct Figures {
  double medianMs = -1;
  qint64 peakKiB = 0;
  int found = 0;
};

// Runs `work` (answering what it found) `rounds` times, each in a child, after `reset`.
Figures Measure(int rounds, const std::function<void()>& reset, const std::function<int()>& work) {
  Figures figures;
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    reset();
    const testing::ChildOutcome outcome = testing::RunWatchedChild(kWatchdogSeconds, [&] {
      const auto start = std::chrono::steady_clock::now();
      const int found = work();
      const double ms = Milliseconds(std::chrono::steady_clock::now() - start);
      return QByteArray::number(ms, 'f', 4) + ' ' + QByteArray::number(found);
    });
    if (!outcome.ended) return {};
    const QList<QByteArray> parts = outcome.output.split(' ');
    times.push_back(parts.value(0).toDouble());
    figures.found = parts.value(1).toInt();
    figures.peakKiB = std::max(figures.peakKiB, outcome.peakGrowthKiB);
  }
  figures.medianMs = Median(times);
  return figures;
}

struct Stick {
  const char* name;
  int rounds;
  std::function<bool(const QString& root)> fill;
};

bool Autorun(const QString& root, const QByteArray& text) { return testing::WriteFile(root + QStringLiteral("/autorun.inf"), text); }

}  // namespace

int main(int argc, char** argv) {
  testing::EnterStickSpace();
  QCoreApplication app(argc, argv);
  testing::TempHome home;
  testing::FixtureSystem system;

  const Stick sticks[] = {
      {"ordinary stick (5 files)", 21, [](const QString& root) { return testing::FillOrdinary(root); }},
      {"root of 100,000 entries", 5,
       [](const QString& root) {
         return testing::FillCrowdedRoot(root, 100000) && Autorun(root, "[autorun]\r\nopen=file1.txt\r\n") &&
                testing::WriteFile(root + QStringLiteral("/run.exe"), "MZ") && testing::SetHidden(root + QStringLiteral("/run.exe"));
       }},
      {"tree 10,000 folders deep", 5,
       [](const QString& root) { return testing::MakeDeepTree(root, 10000, "bottom.vbs", "WScript"); }},
      {"sparse autorun file of 4 GiB", 11,
       [](const QString& root) {
         const int fd = ::open(platform::NativePath(root + QStringLiteral("/autorun.inf")).constData(), O_CREAT | O_WRONLY, 0644);
         const QByteArray key = "[autorun]\r\nopen=run.exe\r\n";
         const bool made = fd >= 0 && ::write(fd, key.constData(), static_cast<size_t>(key.size())) == key.size() &&
                           ::ftruncate(fd, 4LL << 30) == 0;
         if (fd >= 0) ::close(fd);
         return made && testing::WriteFile(root + QStringLiteral("/run.exe"), "MZ");
       }},
  };

  std::printf("hostile_sticks: %-30s %28s %28s\n", "stick", "examination (time, memory)", "scan (time, memory)");
  int label = 0;
  bool allEnded = true;
  for (const Stick& stick : sticks) {
    testing::HostileStick drive(system, QStringLiteral("BENCH%1").arg(label++), 64LL << 20);
    if (!stick.fill(drive.Root())) {
      std::fprintf(stderr, "hostile_sticks: the %s could not be made\n", stick.name);
      return 1;
    }
    const QString letters(drive.Letter());
    const QByteArray autorun = platform::NativePath(drive.Root() + QStringLiteral("/autorun.inf"));
    // Each examination meets the autorun file under its own name, as on a stick just plugged in.
    const auto putBack = [&] { ::rename((autorun + kRenameSuffix.toString().toUtf8()).constData(), autorun.constData()); };
    const Figures examined = Measure(stick.rounds, putBack, [&] {
      QStringList threats;
      ExamineDrives(system.Drives(), threats, kRenameSuffix.toString(), letters);
      return static_cast<int>(threats.size());
    });
    const Figures scanned = Measure(stick.rounds, [] {}, [&] {
      const std::atomic<bool> scanning{true};
      int found = 0;
      WalkDrives(system.Drives(), letters, scanning, [&](const QString&) { return ++found > 0; });
      return found;
    });
    allEnded = allEnded && examined.medianMs >= 0 && scanned.medianMs >= 0;
    std::printf("hostile_sticks: %-30s %12.3f ms %9lld KiB %12.3f ms %9lld KiB   (%d and %d threats, %d rounds)\n",
                stick.name, examined.medianMs, static_cast<long long>(examined.peakKiB), scanned.medianMs,
                static_cast<long long>(scanned.peakKiB), examined.found, scanned.found, stick.rounds);
    system.RemoveVolume(drive.Root());
  }
  std::printf("hostile_sticks: medians of the rounds; memory is the highest peak above the run's start\n");
  return allEnded ? 0 : 1;
}
