/*
 * Checks the wait PasswordDelay gives each password try, kept per user id, against a clock the
 * test moves by hand. Answered(user, right) returns how long that answer is held back. Wrong tries
 * in a row double from kFirstDelay up to kLongestDelay, a right one returns zero and restarts the
 * count, and a long quiet spell forgets the run.
 */
#include "helper/password_delay.h"

#include <gtest/gtest.h>

namespace pylondex::helper {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

class PasswordDelayTest : public ::testing::Test {
 protected:
  // Starts at the clock's epoch and moves only when a test adds to it, so no real time passes
  // between tries.
  std::chrono::steady_clock::time_point now_{};
  PasswordDelay delay_{[this] { return now_; }};
};

TEST_F(PasswordDelayTest, EachWrongPasswordInARowWaitsTwiceAsLongUpToTheBound) {
  const std::vector<milliseconds> expected{milliseconds(1000), milliseconds(2000), milliseconds(4000),
                                           milliseconds(8000), milliseconds(16000), milliseconds(32000),
                                           milliseconds(60000), milliseconds(60000)};
  // After 32000 ms the next doubling would be 64000 ms; the bound cuts it to 60000 ms.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(delay_.Answered(1000, false), expected[i]) << i;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(delay_.Answered(1000, false), PasswordDelay::kLongestDelay);
}

TEST_F(PasswordDelayTest, TheRightPasswordStartsOver) {
  delay_.Answered(1000, false);
  delay_.Answered(1000, false);
  EXPECT_EQ(delay_.Answered(1000, true), milliseconds(0));
  EXPECT_EQ(delay_.Answered(1000, false), PasswordDelay::kFirstDelay);
}

TEST_F(PasswordDelayTest, EachUserCountsAlone) {
  delay_.Answered(1000, false);
  delay_.Answered(1000, false);
  EXPECT_EQ(delay_.Answered(1001, false), PasswordDelay::kFirstDelay);
  EXPECT_EQ(delay_.Answered(1000, false), milliseconds(4000));
}

// Fourteen quiet minutes keep the run (the third try waits 4000 ms); sixteen more minutes after
// that try start it over at kFirstDelay.
TEST_F(PasswordDelayTest, AQuietQuarterOfAnHourForgetsTheGuesses) {
  delay_.Answered(1000, false);
  delay_.Answered(1000, false);
  now_ += minutes(14);
  EXPECT_EQ(delay_.Answered(1000, false), milliseconds(4000));
  now_ += minutes(16);
  EXPECT_EQ(delay_.Answered(1000, false), PasswordDelay::kFirstDelay);
}

}  // namespace
}  // namespace pylondex::helper
