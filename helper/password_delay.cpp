#include "helper/password_delay.h"

#include <algorithm>

namespace pylondex::helper {

std::chrono::milliseconds PasswordDelay::Answered(uint uid, bool right) {
  const auto now = clock_();
  if (right) {
    failures_.erase(uid);
    return std::chrono::milliseconds(0);
  }
  Failures& user = failures_[uid];
  if (user.count > 0 && now - user.last > kForgetAfter) user.count = 0;
  user.last = now;
  user.count = std::min(user.count + 1, 32);
  // 1 s, 2 s, 4 s, ... with the doubling stopped before it could overflow.
  const int doublings = std::min(user.count - 1, 16);
  const std::chrono::milliseconds wait(kFirstDelay.count() << doublings);
  return std::min(wait, kLongestDelay);
}

}  // namespace pylondex::helper
