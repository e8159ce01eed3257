/*
 * Keeps one list entry per started thread, each with a flag the thread sets under mutex_ as its
 * last step. Start reaps flagged entries, and JoinAll swaps the list out and joins it until it
 * stays empty.
 */
#include "platform/processes/worker_threads.h"

namespace pylondex {

WorkerThreads::~WorkerThreads() { JoinAll(); }

void WorkerThreads::ReapEndedLocked(std::list<Worker>& ended) {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (*it->ended) {
      // splice moves the node without copying the thread; it++ steps on before the node leaves
      // workers_.
      ended.splice(ended.end(), workers_, it++);
    } else {
      ++it;
    }
  }
}

void WorkerThreads::Start(std::function<void()> body) {
  std::list<Worker> ended;
  {
    std::lock_guard lock(mutex_);
    ReapEndedLocked(ended);
    auto flag = std::make_shared<bool>(false);
    workers_.push_back({std::thread([this, flag, body = std::move(body)] {
                          body();
                          std::lock_guard endLock(mutex_);
                          *flag = true;
                        }),
                        flag});
  }
  for (Worker& worker : ended) worker.thread.join();  // already at their end: no wait
}

void WorkerThreads::JoinAll() {
  for (;;) {
    std::list<Worker> all;
    {
      std::lock_guard lock(mutex_);
      // Workers started during the joins land in the fresh list, which the next round picks up.
      all.swap(workers_);
    }
    if (all.empty()) return;
    for (Worker& worker : all) worker.thread.join();
  }
}

int WorkerThreads::Running() {
  std::lock_guard lock(mutex_);
  int running = 0;
  for (const Worker& worker : workers_) running += *worker.ended ? 0 : 1;
  return running;
}

}  // namespace pylondex
