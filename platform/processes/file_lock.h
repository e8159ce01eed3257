#pragma once
// Locks held on files, the stand-ins for the named mutex and semaphore of a desktop session. The
// kernel drops such a lock when its process ends, so a crash never leaves one behind.
#include <QString>

namespace pylondex::platform {

// The folder for this user's session objects, ending with "/": $XDG_RUNTIME_DIR when it is a folder
// of ours, else a private folder in the temporary folder: "pylondex-<uid>", or when that name is
// taken by anything but a folder of ours, "pylondex-<uid>-1", "-2" and so on, so that every start of
// the same user finds the same one. Empty when none can be had; never the working folder.
QString RuntimeFolder();

class FileLock {
 public:
  enum class Kind { Shared, Exclusive };
  enum class Result {
    Locked,
    HeldElsewhere,  // another holder keeps a conflicting lock
    Failed,         // the file can't be opened or made (or the path isn't absolute)
  };

  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Creates the file when missing and takes the lock without waiting.
  Result TryLock(const QString& path, Kind kind);
  void Unlock();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace pylondex::platform
