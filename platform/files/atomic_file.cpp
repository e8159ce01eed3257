/*
 * Replaces a file by writing a fresh temporary sibling, syncing it, renaming it over the target
 * and then syncing the folder so the rename survives a crash. The helpers serve
 * ReplaceFileContents in order: FolderOf gives the folder for the rename, CreateTemporary gives a
 * unique file in it, and WriteAll fills it. The file also resolves a final symbolic link and takes
 * a blocking exclusive flock on a folder.
 */
#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/files/native_path.h"

namespace pylondex::platform {

namespace {

QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  // A bare name such as "a.txt" lives in the current folder, and "/a.txt" lives in the root rather
  // than in an empty folder name.
  if (slash < 0) return QByteArrayLiteral(".");
  return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write would otherwise loop forever, so it counts as a failure like any error.
    if (n <= 0) return false;
    written += n;
  }
  return true;
}

// Makes a new temporary file beside the target; its name starts with a dot so that it stays out of
// sight while it exists.
int CreateTemporary(const QByteArray& folder, const QByteArray& name, QByteArray& temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = folder + "/." + name + ".tmp" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a name clash is retried with a new random suffix; any other error ends the attempts at
    // once.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool ReplaceFileContents(const QString& path, const QByteArray& contents) {
  const QByteArray target = NativePath(path);
  const QByteArray folder = FolderOf(target);
  struct stat old {};
  const bool existed = ::lstat(target.constData(), &old) == 0;
  // lstat does not follow links, so a symbolic link, folder or device at the target is refused
  // instead of being replaced by the rename.
  if (existed && !S_ISREG(old.st_mode)) return false;

  QByteArray temporary;
  const int fd = CreateTemporary(folder, target.mid(target.lastIndexOf('/') + 1), temporary);
  if (fd < 0) return false;
  bool ok = true;
  if (existed) {
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    // Only root may give a file away; anyone else writes a file that is theirs already.
    const bool ownerKept = ::fchown(fd, old.st_uid, old.st_gid) == 0;
    Q_UNUSED(ownerKept);
  }
  ok = ok && WriteAll(fd, contents) && ::fsync(fd) == 0;
  // close runs even after a failure so the descriptor never leaks, and its own error also counts
  // as a failure.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
  if (!ok) {
    ::unlink(temporary.constData());
    return false;
  }
  // The rename itself lasts only once the folder is synced.
  const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

QString FollowLink(const QString& path) {
  const QByteArray native = NativePath(path);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  // realpath fails for a link that leads nowhere, which gives the empty result.
  if (!::realpath(native.constData(), resolved)) return QString();
  return DecodeFileName(QByteArray(resolved));
}

FolderLock::FolderLock(const QString& folder) {
  fd_ = ::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  int result = 0;
  // flock blocks until the lock is free; a signal interrupting the wait restarts it.
  do {
    result = ::flock(fd_, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace pylondex::platform
