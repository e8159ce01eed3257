#pragma once
// Whether names of one open folder are hidden, asked while the folder is still being listed. Once
// a folder proves larger than one batch of its listing, the answers are read on a thread of its
// own, so that the attribute reads overlap the rest of the listing instead of following it. Names
// are reached through the folder's descriptor and never followed.
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

namespace pylondex::platform {

class HiddenEntries {
 public:
  // `folderFd` stays open for as long as this lives.
  HiddenEntries(int folderFd, long fileSystemMagic);
  ~HiddenEntries();
  HiddenEntries(const HiddenEntries&) = delete;
  HiddenEntries& operator=(const HiddenEntries&) = delete;

  // Queues a name whose answer will be wanted.
  void Ask(std::string_view name);
  // Hands the queued names over: `more` tells that the listing goes on. The thread is started by
  // the second batch; a folder listed in one batch is answered name by name when asked.
  void Send(bool more);
  // Whether `name` is hidden: waits for the thread's answers, and reads now for a name it wasn't given.
  bool IsHidden(std::string_view name);

 private:
  void Run();
  void Finish();

  const int folderFd_;
  const long fileSystemMagic_;
  std::vector<std::string> queued_;
  int batches_ = 0;
  // The names handed to the thread, and those of them it found hidden (read after it has ended).
  std::unordered_set<std::string> given_;
  std::unordered_set<std::string> hidden_;
  std::mutex mutex_;
  std::condition_variable handed_;
  std::vector<std::string> inbox_;  // under mutex_
  bool noMore_ = false;             // under mutex_
  std::thread thread_;
};

}  // namespace pylondex::platform
