#include "platform/processes/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include <cerrno>

#include "platform/files/native_path.h"

namespace pylondex::platform {

namespace {

// How many names in the temporary folder are tried before the session objects are given up.
constexpr int kPrivateFolderNames = 16;

bool IsPrivateFolder(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

// Makes the folder when missing and answers whether it is now a folder of ours that only we can
// enter. A folder of ours with other rights is given mode 0700; a symbolic link, a file or a folder
// of another user is left alone.
bool UsePrivateFolder(const QByteArray& path) {
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
  const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ours = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
  if (ours && (info.st_mode & 07777) != 0700) ours = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  // Checked again by name: that is how the lock and the socket will reach it.
  return ours && ::lstat(path.constData(), &info) == 0 && IsPrivateFolder(info);
}

bool IsSessionFolder(const QString& folder) {
  struct stat info {};
  return folder.startsWith(QLatin1Char('/')) && ::stat(NativePath(folder).constData(), &info) == 0 &&
         S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

QString RuntimeFolder() {
  const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (IsSessionFolder(session)) return session.endsWith(QLatin1Char('/')) ? session : session + QLatin1Char('/');

  QString temp = QDir::tempPath();
  if (!temp.startsWith(QLatin1Char('/'))) temp = QStringLiteral("/tmp");
  const QString base = JoinPath(temp, QStringLiteral("pylondex-%1").arg(::geteuid()));
  for (int n = 0; n < kPrivateFolderNames; ++n) {
    const QString folder = n == 0 ? base : base + QStringLiteral("-%1").arg(n);
    if (UsePrivateFolder(NativePath(folder))) return folder + QLatin1Char('/');
  }
  return {};
}

FileLock::~FileLock() { Unlock(); }

FileLock::Result FileLock::TryLock(const QString& path, Kind kind) {
  Unlock();
  // A relative path would land in whatever the working folder happens to be.
  if (!path.startsWith(QLatin1Char('/'))) return Result::Failed;
  const int fd = ::open(NativePath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Result::Failed;
  if (::flock(fd, (kind == Kind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? Result::HeldElsewhere : Result::Failed;
  }
  fd_ = fd;
  return Result::Locked;
}

void FileLock::Unlock() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

}  // namespace pylondex::platform
