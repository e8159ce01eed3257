/*
 * Gives one fuzzing process a private scratch folder and keeps it for the whole run. Get builds
 * the single instance on first call and registers RemoveAtExit, which deletes the folder tree when
 * the process exits normally. The constructor walks slots 0 to 63. It takes the first folder it
 * can create or reuse that is a real directory owned by the effective user and whose .lock file it
 * can flock exclusively, then clears whatever is left inside. WriteFile and Empty both act only
 * within that path, and Empty never removes .lock.
 */
#include "tests/fuzz/support/scratch_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace pylondex::fuzz {

namespace {

// At most 64 processes can hold slots at once; one more ends in Fail from the constructor.
constexpr int kMaxSlots = 64;

// A folder of ours to hold the scratch folders: /dev/shm when it takes files, else $TMPDIR or /tmp.
std::string BaseFolder() {
  struct stat info {};
  if (::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz scratch folder: %s\n", what.c_str());
  // _Exit skips atexit handlers, so a failure after the folder was taken leaves that folder in
  // place.
  std::_Exit(2);
}

ScratchFolder* instance = nullptr;

void RemoveAtExit() {
  if (!instance) return;
  std::error_code ignored;
  std::filesystem::remove_all(instance->Path().toStdString(), ignored);
}

}  // namespace

ScratchFolder& ScratchFolder::Get(const char* name) {
  if (!instance) {
    // The instance is never deleted, so its lock descriptor stays open, and the slot held, until
    // the process ends.
    instance = new ScratchFolder(name);
    std::atexit(RemoveAtExit);
  }
  return *instance;
}

ScratchFolder::ScratchFolder(const char* name) {
  const std::string base = BaseFolder() + "/pylondex-fuzz-" + name + "-";
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    const std::string folder = base + std::to_string(slot);
    // EEXIST is accepted: a folder left under the same slot by an earlier run is reused and then
    // emptied.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) continue;
    struct stat info {};
    // lstat does not follow links, so a symlink at the folder's name fails the directory check
    // instead of being followed elsewhere.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
    // The lock is held for the life of the process: a second process takes the next slot.
    const int fd = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    lockFd_ = fd;
    path_ = QString::fromStdString(folder);
    Empty({".lock"});  // what a crashed run left
    return;
  }
  Fail("no free folder at " + base + "<0.." + std::to_string(kMaxSlots - 1) + ">");
}

QString ScratchFolder::WriteFile(const QString& relativePath, const uint8_t* data, size_t size) const {
  const QString path = path_ + QLatin1Char('/') + relativePath;
  const QByteArray native = path.toUtf8();
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) Fail("can't write " + native.toStdString());
  size_t done = 0;
  while (done < size) {
    const ssize_t wrote = ::write(fd, data + done, size - done);
    // A zero or negative write count ends the process instead of retrying the same bytes forever.
    if (wrote <= 0) Fail("can't write " + native.toStdString());
    done += static_cast<size_t>(wrote);
  }
  ::close(fd);
  return path;
}

void ScratchFolder::Empty(std::initializer_list<const char*> keep) const {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_.toStdString(), error)) {
    const std::string name = entry.path().filename().string();
    // .lock is kept whatever keep holds, so the slot's lock file and its held lock survive every
    // Empty.
    bool kept = name == ".lock";
    for (const char* k : keep) kept = kept || name == k;
    if (!kept) fs::remove_all(entry.path(), error);
  }
}

}  // namespace pylondex::fuzz
