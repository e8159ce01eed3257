#pragma once
// Locks held on files, the stand-ins for the named mutex and semaphore of a desktop session. The
// kernel drops such a lock when its process ends, so a crash never leaves one behind.
#include <QString>

namespace pylondex::platform {

// The folder for this user's session objects: $XDG_RUNTIME_DIR, else a private folder in the
// temporary folder (made with mode 0700). Ends with "/"; empty when neither can be had.
QString RuntimeFolder();

class FileLock {
 public:
  enum class Kind { Shared, Exclusive };

  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Creates the file when missing and takes the lock without waiting. False when another holder
  // keeps a conflicting lock, or the file can't be opened.
  bool TryLock(const QString& path, Kind kind);
  void Unlock();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace pylondex::platform
