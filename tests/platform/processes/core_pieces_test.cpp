// The worker threads and the quit watch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/processes/quit_watch.h"
#include "platform/processes/worker_threads.h"

namespace pylondex {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The first worker starts a second one from inside itself, so JoinAll must also wait for workers
// added while it is joining. Both counters reach 2 and none is left running.
TEST(WorkerThreads, JoinAllWaitsForEveryWorkerIncludingOnesStartedMeanwhile) {
  WorkerThreads workers;
  std::atomic<int> finished{0};
  workers.Start([&] {
    std::this_thread::sleep_for(50ms);
    workers.Start([&] {
      std::this_thread::sleep_for(50ms);
      ++finished;
    });
    ++finished;
  });
  workers.JoinAll();
  EXPECT_EQ(finished.load(), 2);
  EXPECT_EQ(workers.Running(), 0);
}

TEST(WorkerThreads, CountsRunningWorkersAndReapsEndedOnes) {
  WorkerThreads workers;
  std::atomic<bool> release{false};
  workers.Start([&] {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  // This worker ends at once. Running counts only live workers, so within five seconds it drops to
  // 1 while the first still spins.
  workers.Start([] {});
  const auto deadline = Clock::now() + 5s;
  while (workers.Running() != 1 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(workers.Running(), 1);
  // Lets the spinning worker return, or JoinAll would never finish.
  release = true;
  workers.JoinAll();
  EXPECT_EQ(workers.Running(), 0);
}

TEST(QuitWatch, TestsBeforeTheFirstSleepAndReportsOnce) {
  std::atomic<int> quits{0};
  std::atomic<int> tests{0};
  // An interval far longer than the test: the request can only be seen by the first test.
  QuitWatch watch([&] { return ++tests >= 1; }, [&] { ++quits; }, 60s);
  const auto started = Clock::now();
  watch.Start();
  while (quits == 0 && Clock::now() - started < 5s) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(quits.load(), 1);
  EXPECT_LT(Clock::now() - started, 5s);
  std::this_thread::sleep_for(20ms);
  watch.Stop();
  EXPECT_EQ(quits.load(), 1);
  EXPECT_EQ(tests.load(), 1);  // the watch ends with the request
}

TEST(QuitWatch, PollsAtItsIntervalUntilTheRequestAppears) {
  std::atomic<bool> requested{false};
  std::atomic<int> tests{0};
  std::atomic<int> quits{0};
  // With a 10 ms interval, three checks pass with no quit. Once requested is set, a later poll
  // reports exactly once.
  QuitWatch watch(
      [&] {
        ++tests;
        return requested.load();
      },
      [&] { ++quits; }, 10ms);
  watch.Start();
  const auto deadline = Clock::now() + 5s;
  while (tests < 3 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(quits.load(), 0);
  requested = true;
  while (quits == 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(quits.load(), 1);
}

TEST(QuitWatch, StopsWithoutWaitingOutItsSleep) {
  // Stop must cut the 60-second sleep short instead of waiting it out, so it returns in well under
  // a second.
  QuitWatch watch([] { return false; }, [] {}, 60s);
  watch.Start();
  std::this_thread::sleep_for(10ms);
  const auto started = Clock::now();
  watch.Stop();
  EXPECT_LT(Clock::now() - started, 1s);
}

}  // namespace
}  // namespace pylondex
