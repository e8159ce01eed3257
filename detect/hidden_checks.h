#pragma once
// The hidden attribute of names that are threats only when hidden, read on a thread of its own. On
// a disk whose cache is cold each read waits for the file's inode; the walk's listing goes on
// meanwhile, so the two waits overlap instead of adding up.
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files/file_tree_walk.h"

namespace pylondex {

class HiddenChecks {
 public:
  // A hidden one's full path goes to `found`, on the checks' thread; false ends the checks.
  explicit HiddenChecks(std::function<bool(const QString& path)> found);
  ~HiddenChecks();
  HiddenChecks(const HiddenChecks&) = delete;
  HiddenChecks& operator=(const HiddenChecks&) = delete;

  // Queues the check of `name` in `folder`, on the walk's thread; waits while the queue is full.
  // False once a finding ended the checks.
  bool Add(const platform::WalkedFolder& folder, std::string_view name);
  // Waits until every queued check is done. False when a finding ended the checks.
  bool Finish();

 private:
  struct Check {
    std::shared_ptr<const platform::HeldFolder> folder;
    std::string name;
  };
  void HandOver();
  void Run();

  std::function<bool(const QString& path)> found_;
  std::mutex mutex_;
  std::condition_variable work_;  // checks queued, or the end
  std::condition_variable room_;  // room in the queue, or every check done
  std::deque<Check> queue_;
  bool finishing_ = false;
  std::atomic<bool> ended_{false};
  std::vector<Check> batch_;  // the walk's thread only
  std::shared_ptr<const platform::HeldFolder> lastFolder_;
  std::thread thread_;
};

}  // namespace pylondex
