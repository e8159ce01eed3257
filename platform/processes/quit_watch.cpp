/*
 * Runs one watch thread that tests `requested_` and sleeps `interval_` on a condition variable
 * between tests, so Stop wakes it at once. `stopping_`, guarded by `mutex_`, is the only state
 * shared with callers.
 */
#include "platform/processes/quit_watch.h"

namespace pylondex {

QuitWatch::QuitWatch(std::function<bool()> requested, std::function<void()> onQuit, std::chrono::milliseconds interval)
    : requested_(std::move(requested)), onQuit_(std::move(onQuit)), interval_(interval) {}

QuitWatch::~QuitWatch() { Stop(); }

void QuitWatch::Start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  thread_ = std::thread(&QuitWatch::Run, this);
}

void QuitWatch::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Joining from the watch thread itself, as when onQuit_ calls Stop, would wait on itself, so it
  // is skipped there.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void QuitWatch::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    const bool quit = requested_();  // the first test comes before the first sleep
    lock.lock();
    if (quit) {
      // A Stop that came while the test ran wins, and onQuit_ is not called.
      if (stopping_) return;
      lock.unlock();
      onQuit_();
      return;
    }
    wake_.wait_for(lock, interval_, [this] { return stopping_; });
  }
}

}  // namespace pylondex
