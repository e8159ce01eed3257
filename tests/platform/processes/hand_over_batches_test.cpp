// Batches of a worker's results: sent by size, by time, and never after the receiver has gone.
#include <gtest/gtest.h>

#include "platform/processes/hand_over_batches.h"

namespace pylondex {
namespace {

using namespace std::chrono_literals;
using Batches = HandOverBatches<int>;

// A clock the test moves by hand.
struct FakeClock {
  Batches::Clock::time_point now{};
  std::function<Batches::Clock::time_point()> Reader() {
    return [this] { return now; };
  }
};

TEST(HandOverBatches, ManyQuickItemsGoInFullBatchesAndTheRestOnFlush) {
  FakeClock clock;
  std::vector<std::vector<int>> sent;
  Batches batches([&](std::vector<int>&& batch) { sent.push_back(std::move(batch)); return true; }, 100, 30ms,
                  clock.Reader());
  for (int i = 0; i < 250; ++i) ASSERT_TRUE(batches.Add(i));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(batches.Flush());
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].size(), 100u);
  EXPECT_EQ(sent[1].size(), 100u);
  EXPECT_EQ(sent[2].size(), 50u);
  // In order, none lost or repeated.
  int expected = 0;
  for (const auto& batch : sent) {
    for (const int item : batch) EXPECT_EQ(item, expected++);
  }
  EXPECT_TRUE(batches.Flush());  // nothing waits: nothing sent
  EXPECT_EQ(sent.size(), 3u);
}

TEST(HandOverBatches, SlowItemsGoAsSoonAsTheWaitHasPassed) {
  FakeClock clock;
  std::vector<size_t> sizes;
  Batches batches([&](std::vector<int>&& batch) { sizes.push_back(batch.size()); return true; }, 100, 30ms,
                  clock.Reader());
  batches.Add(1);
  clock.now += 10ms;
  batches.Add(2);
  EXPECT_TRUE(sizes.empty());
  clock.now += 25ms;  // 35 ms since the start
  batches.Add(3);
  EXPECT_EQ(sizes, std::vector<size_t>{3});
  clock.now += 40ms;  // each slow item alone
  batches.Add(4);
  clock.now += 40ms;
  batches.Add(5);
  EXPECT_EQ(sizes, (std::vector<size_t>{3, 1, 1}));
}

TEST(HandOverBatches, NothingIsSentAfterTheReceiverHasGone) {
  FakeClock clock;
  int sends = 0;
  Batches batches([&](std::vector<int>&&) { return ++sends < 2; }, 2, 30ms, clock.Reader());
  EXPECT_TRUE(batches.Add(1));
  EXPECT_TRUE(batches.Add(2));   // first batch accepted
  EXPECT_TRUE(batches.Add(3));
  EXPECT_FALSE(batches.Add(4));  // second batch refused
  EXPECT_FALSE(batches.Add(5));
  EXPECT_FALSE(batches.Flush());
  EXPECT_EQ(sends, 2);
}

}  // namespace
}  // namespace pylondex
