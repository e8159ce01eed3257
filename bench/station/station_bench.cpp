// The cleaning station on a stick whose root holds 1,000 entries, 10 of them threats (the autorun
// file, the program it starts and 8 hidden programs): the station program runs as the service
// does, on a watched fixture mount table, and each round times from the stick appearing in the
// mount table to the station's record that the stick is clean (every threat quarantined and
// deleted), read from a journal socket of the benchmark's own. Without clamd. Prints the median
// and the slowest round against the target of 50 ms.
//
// Each quarantine copy is flushed to the disk (the file and its folder) before its threat is
// deleted, so the disk's flush time weighs most: `station_bench FOLDER` puts the quarantine in
// FOLDER instead of the temporary folder (/dev/shm, where a flush costs nothing, shows the rest).
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/timing.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/journal_stand_in.h"

using namespace pylondex;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 20;
constexpr int kEntries = 1000;
constexpr int kHiddenPrograms = 8;
constexpr double kTargetMs = 50;

void FillStick(const QString& root) {
  testing::WriteFile(root + QStringLiteral("/autorun.inf"), "[autorun]\r\nopen=setup.exe\r\n");
  testing::WriteFile(root + QStringLiteral("/setup.exe"), "MZ setup");
  for (int i = 0; i < kHiddenPrograms; ++i) {
    testing::WriteFile(root + QStringLiteral("/.hidden%1.exe").arg(i), "MZ hidden");
  }
  for (int i = 0; i < kEntries - 2 - kHiddenPrograms; ++i) {
    testing::WriteFile(root + QStringLiteral("/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0')), "jpeg");
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  testing::FixtureSystem system;
  testing::JournalStandIn journal;
  QTemporaryDir state;
  const QString quarantineParent = argc > 1 ? QString::fromLocal8Bit(argv[1]) : state.path();
  QTemporaryDir quarantine(quarantineParent + QStringLiteral("/station-bench-XXXXXX"));
  if (!journal.IsBound() || !state.isValid() || !quarantine.isValid()) return std::fprintf(stderr, "no journal socket or folder\n"), 1;
  const QString settings = state.path() + QStringLiteral("/station.conf");
  testing::WriteFile(settings, "Quarantine = " + quarantine.path().toUtf8() + "/quarantine\nMountSticks = no\n");

  QProcess station;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("PYLONDEX_MOUNTINFO"), system.MountInfoPath());
  environment.insert(QStringLiteral("PYLONDEX_SYSFS"), system.SysfsRoot());
  environment.insert(QStringLiteral("PYLONDEX_JOURNAL_SOCKET"), journal.Path());
  environment.insert(QStringLiteral("PYLONDEX_STATION_CONFIG"), settings);
  environment.insert(QStringLiteral("PYLONDEX_CLAMD_SOCKET"), state.path() + QStringLiteral("/no-clamd.socket"));
  station.setProcessEnvironment(environment);
  station.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  station.start(QStringLiteral(PYLONDEX_STATION_PROGRAM), {});
  bool found = false;
  journal.Until([](const testing::JournalRecord& r) { return r.value("MESSAGE") == QLatin1String("Cleaning station started"); },
                30000, found);
  if (!found) return std::fprintf(stderr, "the station did not start\n"), 1;

  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    const QString label = QStringLiteral("STICK%1").arg(round);
    const QString root = system.Path() + QStringLiteral("/media/") + label;
    FillStick(root);
    const Clock::time_point mounted = Clock::now();
    system.AddVolume(label);
    const std::vector<testing::JournalRecord> records = journal.Until(
        [&](const testing::JournalRecord& r) { return r.value("PYLONDEX_STICK") == root && r.contains("PYLONDEX_THREATS"); },
        30000, found);
    const Clock::time_point cleaned = Clock::now();
    if (!found || records.back().value("PYLONDEX_ACTION") != QLatin1String("cleaned") ||
        records.back().value("PYLONDEX_THREATS") != QLatin1String("10")) {
      return std::fprintf(stderr, "round %d: the stick was not cleaned of its 10 threats\n", round), 1;
    }
    times.push_back(bench::Milliseconds(cleaned - mounted));
    system.RemoveVolume(root);
  }
  station.terminate();
  station.waitForFinished(10000);

  const double median = bench::Median(times);
  const double slowest = *std::max_element(times.begin(), times.end());
  std::printf("station: stick of %d entries, 10 threats, quarantine in %s, mount to cleaned: median %.2f ms, slowest "
              "%.2f ms (target %.0f ms) over %d rounds\n",
              kEntries, qPrintable(quarantineParent), median, slowest, kTargetMs, kRounds);
  return median <= kTargetMs ? 0 : 1;
}
