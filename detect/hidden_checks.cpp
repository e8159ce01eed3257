#include "detect/hidden_checks.h"

namespace pylondex {

namespace {
// Checks go over in batches, so a warm disk pays for few hand-overs.
constexpr size_t kBatch = 32;
// Each queued check holds its folder open: the queue stays far below the descriptors a process has.
constexpr size_t kMaxQueued = 256;
}  // namespace

HiddenChecks::HiddenChecks(std::function<bool(const QString& path)> found) : found_(std::move(found)) {}

HiddenChecks::~HiddenChecks() { Finish(); }

bool HiddenChecks::Add(const platform::WalkedFolder& folder, std::string_view name) {
  if (ended_.load(std::memory_order_relaxed)) return false;
  if (!lastFolder_ || !lastFolder_->IsOf(folder)) {
    lastFolder_ = std::make_shared<const platform::HeldFolder>(folder);
  }
  if (!lastFolder_->IsValid()) {
    // Out of descriptors: the check is made here and now, as without this thread.
    if (folder.IsHidden(name) && !found_(folder.PathOf(name))) ended_ = true;
    return !ended_;
  }
  batch_.push_back({lastFolder_, std::string(name)});
  if (batch_.size() >= kBatch) HandOver();
  return !ended_.load(std::memory_order_relaxed);
}

void HiddenChecks::HandOver() {
  if (batch_.empty()) return;
  {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < kMaxQueued || ended_; });
    for (Check& check : batch_) queue_.push_back(std::move(check));
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  batch_.clear();
  work_.notify_one();
}

bool HiddenChecks::Finish() {
  HandOver();
  lastFolder_.reset();
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
  return !ended_;
}

void HiddenChecks::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return !queue_.empty() || finishing_; });
    if (queue_.empty()) return;
    std::vector<Check> taken(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    room_.notify_one();
    lock.unlock();
    std::vector<QString> hidden;
    for (const Check& check : taken) {
      if (ended_) break;
      const platform::WalkedFolder folder = check.folder->View();
      if (folder.IsHidden(check.name)) hidden.push_back(folder.PathOf(check.name));
    }
    taken.clear();  // the folders close here, not under the lock
    lock.lock();
    for (const QString& path : hidden) {
      if (ended_) break;
      if (!found_(path)) ended_ = true;
    }
    if (ended_) {
      queue_.clear();
      room_.notify_one();
    }
  }
}

}  // namespace pylondex
