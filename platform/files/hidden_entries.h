#pragma once
// Whether names of one open folder are hidden, asked while the folder is still being listed. Once
// a folder proves larger than one batch of its listing, a thread of its own reads the answers, so
// that on a free core the attribute reads overlap the rest of the listing instead of following it.
// The caller never waits for that thread: what it hasn't answered when the answers are wanted is
// read then, and the thread's late answers are let go. Names are reached through a descriptor of
// the folder and never followed.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pylondex::platform {

class HiddenEntries {
 public:
  HiddenEntries(int folderFd, long fileSystemMagic);
  ~HiddenEntries();
  HiddenEntries(const HiddenEntries&) = delete;
  HiddenEntries& operator=(const HiddenEntries&) = delete;

  // Queues a name whose answer will be wanted.
  void Ask(std::string_view name);
  // Hands the queued names over: `more` tells that the listing goes on. The thread is started by
  // the second batch; a folder listed in one batch is answered name by name when asked.
  void Send(bool more);
  // Whether `name` is hidden. The first call ends the thread's part.
  bool IsHidden(std::string_view name);

  struct Shared;

 private:
  void Close();
  // Where the answer for `name` is kept, if it was handed over.
  std::optional<size_t> PlaceOf(std::string_view name);

  const int folderFd_;
  const long fileSystemMagic_;
  std::vector<std::string> queued_;
  int batches_ = 0;
  std::shared_ptr<Shared> shared_;  // while the thread may be reading
  // The names handed over and what the thread had answered when it was closed, by place; the
  // places by name, made only when the answers are asked out of order.
  std::vector<std::string> names_;
  std::vector<unsigned char> answers_;
  size_t next_ = 0;
  std::unordered_map<std::string_view, size_t> places_;
};

}  // namespace pylondex::platform
