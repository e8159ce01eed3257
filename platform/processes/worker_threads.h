#pragma once
// The worker threads of a window: one new thread per event or click, each running to its end.
// The owner joins them all before it goes away, so no worker outlives the window it works for.
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace pylondex {

class WorkerThreads {
 public:
  WorkerThreads() = default;
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Starts `body` on a new thread. Safe from any thread; threads that have ended are reaped here.
  void Start(std::function<void()> body);
  // Waits for every started thread, including any started meanwhile.
  void JoinAll();
  // Threads started and not yet ended.
  int Running();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<bool> ended;  // guarded by mutex_
  };
  void ReapEndedLocked(std::list<Worker>& ended);

  std::mutex mutex_;
  std::list<Worker> workers_;
};

}  // namespace pylondex
