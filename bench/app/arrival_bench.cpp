// From a volume appearing in the watched mount table to the examination being started for it: the
// mount watch wakes, the arrival's letters are merged into the USB drive list and the examination
// thread begins. Each round mounts a fixture stick and unmounts it again. Prints the median and
// the slowest round.
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/temp_home.h"

using namespace pylondex;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 100;

struct Arrivals {
  std::mutex mutex;
  std::condition_variable came;
  int count = 0;
  Clock::time_point last;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::FixtureSystem system;
  testing::TempHome home;

  Arrivals arrivals;
  MainWindowSetup setup;
  setup.trayAvailable = [] { return true; };
  setup.quitRequested = {};
  setup.home.update.isDue = [] { return false; };  // no update program here
  setup.examination = [&arrivals](CPylondexDlg&) {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(arrivals.mutex);
    ++arrivals.count;
    arrivals.last = now;
    arrivals.came.notify_all();
  };
  CPylondexDlg window(setup);
  window.Start();
  // As in the program, whose event loop then runs: the window's contents are built after the tray
  // icon, and an examination waits for them.
  QCoreApplication::processEvents();

  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    const int before = arrivals.count;
    const Clock::time_point mounted = Clock::now();
    const QString stick = system.AddVolume(QStringLiteral("STICK%1").arg(round));
    std::unique_lock lock(arrivals.mutex);
    if (!arrivals.came.wait_for(lock, std::chrono::seconds(5), [&] { return arrivals.count > before; })) {
      std::fprintf(stderr, "round %d: no examination within 5 s\n", round);
      return 1;
    }
    rounds.push_back(std::chrono::duration<double, std::milli>(arrivals.last - mounted).count());
    lock.unlock();
    system.RemoveVolume(stick);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  window.Workers().JoinAll();
  std::sort(rounds.begin(), rounds.end());
  std::printf("mount-table change to examination hook (%d arrivals): median %.2f ms, 95th %.2f ms, slowest %.2f ms "
              "(target < 50 ms)\n",
              kRounds, rounds[rounds.size() / 2], rounds[rounds.size() * 95 / 100], rounds.back());
  return 0;
}
