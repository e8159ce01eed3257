/*
 * Answers whether names in one folder are hidden, using a worker thread once a listing spans more
 * than one batch. Ask queues names, and Send moves them to the locked inbox and wakes Run, which
 * checks each name and records the hidden ones. IsHidden calls Finish first, which stops and joins
 * the thread, so hidden_ is read only after Run has ended.
 */
#include "platform/hidden_entries.h"

#include <system_error>
#include <utility>

#include "platform/file_api.h"

namespace pylondex::platform {

HiddenEntries::HiddenEntries(int folderFd, long fileSystemMagic)
    : folderFd_(folderFd), fileSystemMagic_(fileSystemMagic) {}

HiddenEntries::~HiddenEntries() { Finish(); }

void HiddenEntries::Ask(std::string_view name) { queued_.emplace_back(name); }

void HiddenEntries::Send(bool more) {
  ++batches_;
  if (!thread_.joinable()) {
    // One batch is all the folder holds: a thread would cost more than it saves.
    if (!more || batches_ < 2 || queued_.empty()) return;
    try {
      thread_ = std::thread(&HiddenEntries::Run, this);
    } catch (const std::system_error&) {
      return;  // no thread to be had: the names are read when asked
    }
  }
  // given_ is only touched on the calling thread, so IsHidden can tell without the lock which
  // names the thread answers.
  for (const std::string& name : queued_) given_.insert(name);
  {
    const std::lock_guard lock(mutex_);
    inbox_.insert(inbox_.end(), std::make_move_iterator(queued_.begin()), std::make_move_iterator(queued_.end()));
    noMore_ = !more;
  }
  queued_.clear();
  handed_.notify_one();
}

void HiddenEntries::Run() {
  std::vector<std::string> batch;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      handed_.wait(lock, [this] { return !inbox_.empty() || noMore_; });
      // With noMore_ set, names still in the inbox are checked before Run ends.
      if (inbox_.empty()) return;
      batch.swap(inbox_);
    }
    for (std::string& name : batch) {
      if (IsHiddenEntry(folderFd_, name, fileSystemMagic_)) hidden_.insert(std::move(name));
    }
    batch.clear();
  }
}

void HiddenEntries::Finish() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    noMore_ = true;
  }
  handed_.notify_one();
  thread_.join();
}

bool HiddenEntries::IsHidden(std::string_view name) {
  Finish();
  const std::string key(name);
  if (given_.contains(key)) return hidden_.contains(key);
  // Names never handed over, which is all of them in a one-batch folder, are checked here on the
  // caller's thread.
  return IsHiddenEntry(folderFd_, name, fileSystemMagic_);
}

}  // namespace pylondex::platform
