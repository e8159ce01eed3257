#pragma once
// Watches for a request, written by another program, that this one end itself: one thread for the
// program's life that tests the request, then every half second, until it appears.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace pylondex {

class QuitWatch {
 public:
  static constexpr std::chrono::milliseconds kInterval{500};

  // `requested` is tested on the watch's thread; `onQuit` runs there once, when it first answers true.
  QuitWatch(std::function<bool()> requested, std::function<void()> onQuit,
            std::chrono::milliseconds interval = kInterval);
  ~QuitWatch();
  QuitWatch(const QuitWatch&) = delete;
  QuitWatch& operator=(const QuitWatch&) = delete;

  void Start();
  // Ends the watch without waiting out its sleep.
  void Stop();

 private:
  void Run();

  std::function<bool()> requested_;
  std::function<void()> onQuit_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace pylondex
