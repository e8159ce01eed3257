#pragma once
// Gathers a worker's results and hands them to the window's thread in batches, so that a long list
// costs the window one hand-over per batch, not one per item, and still shows its progress: a batch
// goes when `maxItems` are waiting or when `maxWait` has passed since the last one went.
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace pylondex {

template <typename Item>
class HandOverBatches {
 public:
  using Clock = std::chrono::steady_clock;
  // Receives one batch; false when the receiver is gone, after which nothing more is sent.
  using Send = std::function<bool(std::vector<Item>&&)>;

  static constexpr int kMaxItems = 100;
  static constexpr std::chrono::milliseconds kMaxWait{30};

  explicit HandOverBatches(Send send, int maxItems = kMaxItems, std::chrono::milliseconds maxWait = kMaxWait,
                           std::function<Clock::time_point()> now = &Clock::now)
      : send_(std::move(send)), maxItems_(maxItems), maxWait_(maxWait), now_(std::move(now)), lastSent_(now_()) {}

  // Adds one item, sending the batch when it is due. False once the receiver has gone.
  bool Add(Item item) {
    if (gone_) return false;
    waiting_.push_back(std::move(item));
    if (static_cast<int>(waiting_.size()) >= maxItems_ || now_() - lastSent_ >= maxWait_) return Flush();
    return true;
  }

  // Sends whatever waits. False once the receiver has gone.
  bool Flush() {
    if (gone_) return false;
    if (waiting_.empty()) return true;
    std::vector<Item> batch;
    batch.swap(waiting_);
    gone_ = !send_(std::move(batch));
    lastSent_ = now_();
    return !gone_;
  }

 private:
  Send send_;
  int maxItems_;
  std::chrono::milliseconds maxWait_;
  std::function<Clock::time_point()> now_;
  Clock::time_point lastSent_;
  std::vector<Item> waiting_;
  bool gone_ = false;
};

}  // namespace pylondex
