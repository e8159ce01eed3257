#include "platform/files/hidden_entries.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/files/file_api.h"
#include "platform/files/owned_descriptor.h"

namespace pylondex::platform {

namespace {
enum Answer : unsigned char { kOpen, kTaken, kHidden, kShown };
}  // namespace

// What the thread and the caller share; the thread keeps it, and its own descriptor of the folder,
// alive until it notices it has been closed.
struct HiddenEntries::Shared {
  Shared(int fd, long magic) : folder(fd), fileSystemMagic(magic) {}
  const OwnedDescriptor folder;
  const long fileSystemMagic;
  std::mutex mutex;
  std::condition_variable handed;
  std::vector<std::string> names;      // under mutex
  std::vector<unsigned char> answers;  // under mutex, one per name
  size_t next = 0;                     // under mutex: the first name not taken yet
  bool closed = false;                 // under mutex
};

namespace {

// Takes the names one at a time, so that at most one is being read when the caller closes.
void ReadAnswers(const std::shared_ptr<HiddenEntries::Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->handed.wait(lock, [&] { return shared->closed || shared->next < shared->names.size(); });
    if (shared->closed) return;
    const size_t index = shared->next++;
    shared->answers[index] = kTaken;
    const std::string name = shared->names[index];
    lock.unlock();
    const bool hidden = IsHiddenEntry(shared->folder.Get(), name, shared->fileSystemMagic);
    lock.lock();
    if (shared->closed) return;  // the caller has taken the answers over
    shared->answers[index] = hidden ? kHidden : kShown;
  }
}

}  // namespace

HiddenEntries::HiddenEntries(int folderFd, long fileSystemMagic)
    : folderFd_(folderFd), fileSystemMagic_(fileSystemMagic) {}

HiddenEntries::~HiddenEntries() { Close(); }

void HiddenEntries::Ask(std::string_view name) { queued_.emplace_back(name); }

void HiddenEntries::Send(bool more) {
  ++batches_;
  if (!shared_) {
    // One batch is all the folder holds: a thread would cost more than it saves.
    if (!more || batches_ < 2 || queued_.empty()) return;
    const int fd = ::fcntl(folderFd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;
    auto shared = std::make_shared<Shared>(fd, fileSystemMagic_);
    try {
      std::thread(ReadAnswers, shared).detach();
    } catch (const std::system_error&) {
      return;  // no thread to be had: the names are read when asked
    }
    shared_ = std::move(shared);
  }
  {
    const std::lock_guard lock(shared_->mutex);
    for (std::string& name : queued_) shared_->names.push_back(std::move(name));
    shared_->answers.resize(shared_->names.size(), kOpen);
  }
  queued_.clear();
  shared_->handed.notify_one();
}

void HiddenEntries::Close() {
  if (!shared_) return;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    // The thread holds no name while closed: they are taken over with the answers.
    names_ = std::move(shared_->names);
    answers_ = std::move(shared_->answers);
  }
  shared_->handed.notify_one();
  shared_.reset();
}

std::optional<size_t> HiddenEntries::PlaceOf(std::string_view name) {
  // The answers are mostly asked in the order the names were: the next place is tried first.
  if (next_ < names_.size() && names_[next_] == name) return next_++;
  if (places_.empty()) {
    places_.reserve(names_.size());
    for (size_t i = 0; i < names_.size(); ++i) places_.emplace(names_[i], i);
  }
  const auto place = places_.find(name);
  if (place == places_.end()) return std::nullopt;
  next_ = place->second + 1;
  return place->second;
}

bool HiddenEntries::IsHidden(std::string_view name) {
  Close();
  if (const std::optional<size_t> place = PlaceOf(name)) {
    const unsigned char answer = *place < answers_.size() ? answers_[*place] : static_cast<unsigned char>(kOpen);
    if (answer == kHidden || answer == kShown) return answer == kHidden;
  }
  return IsHiddenEntry(folderFd_, name, fileSystemMagic_);
}

}  // namespace pylondex::platform
