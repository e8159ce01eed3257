/*
 * Gives each user a folder for session objects and holds advisory flock locks on files in it. A
 * FileLock owns one descriptor, and its lock lasts exactly as long as that descriptor stays open.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include "platform/native_path.h"

namespace pylondex::platform {

QString RuntimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) {
    return runtime.endsWith(QLatin1Char('/')) ? runtime : runtime + QLatin1Char('/');
  }
  const QString own = QDir::tempPath() + QStringLiteral("/pylondex-%1").arg(::getuid());
  // The mkdir result is ignored because an existing folder is fine; the lstat check below decides
  // in every case.
  const QByteArray native = NativePath(own);
  ::mkdir(native.constData(), 0700);
  struct stat info {};
  // A folder that someone else made there is not ours to trust.
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return {};
  return own + QLatin1Char('/');
}

FileLock::~FileLock() { Unlock(); }

bool FileLock::TryLock(const QString& path, Kind kind) {
  // Dropping any earlier lock first keeps one descriptor per object, so retaking a lock never
  // leaks the old one.
  Unlock();
  const int fd = ::open(NativePath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // LOCK_NB makes a conflicting holder cause an immediate false instead of a wait.
  if (::flock(fd, (kind == Kind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void FileLock::Unlock() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

}  // namespace pylondex::platform
