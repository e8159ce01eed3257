#pragma once
// Wrong protection passwords slow down, per user: each wrong one in a row doubles the wait before
// the next answer to that user, up to a bound, so guessing through the helper takes years where a
// digest file would take seconds. A right password, or a quiet quarter of an hour, starts over.
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <map>

namespace pylondex::helper {

class PasswordDelay {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit PasswordDelay(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

  // Records the answer for `uid` and gives how long to wait before telling it.
  std::chrono::milliseconds Answered(uint uid, bool right);

  static constexpr std::chrono::milliseconds kFirstDelay{1000};
  static constexpr std::chrono::milliseconds kLongestDelay{60000};
  static constexpr std::chrono::minutes kForgetAfter{15};

 private:
  struct Failures {
    int count = 0;
    std::chrono::steady_clock::time_point last;
  };
  Clock clock_;
  std::map<uint, Failures> failures_;
};

}  // namespace pylondex::helper
