/*
 * Wraps a folder descriptor that the handle owns and closes, and moves hand it over, leaving -1
 * behind. Children are reached by a single plain name, never through a final symbolic link.
 * ChildFile opens a regular child and reads byte ranges of it with pread, bounded by the size
 * found at the open.
 */
#include "platform/files/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files/native_path.h"

namespace pylondex::platform {

namespace {
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// One name of one folder: no separator, no NUL, neither "." nor "..".
bool IsPlainName(const QByteArray& name) {
  return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}
}  // namespace

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderHandle FolderHandle::OpenPath(const QString& path) {
  // A relative path is refused, so the result never depends on the working folder.
  if (!path.startsWith(QLatin1Char('/'))) return {};
  return FolderHandle(::open(NativePath(path).constData(), kFolderFlags));
}

FolderHandle FolderHandle::OpenChild(const QByteArray& name) const {
  if (fd_ < 0 || !IsPlainName(name)) return {};
  return FolderHandle(::openat(fd_, name.constData(), kFolderFlags | O_NOFOLLOW));
}

bool FolderHandle::Stat(struct stat& info) const { return fd_ >= 0 && ::fstat(fd_, &info) == 0; }

quint64 FolderHandle::MountIdOf(int fd) {
  struct statx info {};
  // 0 when the kernel doesn't report a mount id, so two zeros don't prove the same mount.
  if (fd < 0 || ::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0 || !(info.stx_mask & STATX_MNT_ID)) return 0;
  return info.stx_mnt_id;
}

bool FolderHandle::StatChild(const QByteArray& name, struct stat& info) const {
  return fd_ >= 0 && IsPlainName(name) && ::fstatat(fd_, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool FolderHandle::List(const std::function<bool(const QByteArray& name)>& onName) const {
  if (fd_ < 0) return false;
  // The stream gets a descriptor of its own, so this handle stays usable while it is read.
  const int listFd = ::openat(fd_, ".", kFolderFlags);
  if (listFd < 0) return false;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return false;
  }
  // readdir answers null both at the end and on a read error; either way the listing ends and true
  // is returned.
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!onName(name)) break;
  }
  ::closedir(dir);
  return true;
}

bool FolderHandle::RemoveChild(const QByteArray& name) const {
  // Flag 0: a folder is never removed, only other entries.
  return fd_ >= 0 && IsPlainName(name) && ::unlinkat(fd_, name.constData(), 0) == 0;
}

ChildFile::ChildFile(const FolderHandle& folder, const QByteArray& name) {
  struct stat info {};
  // The look comes first, so a device or FIFO under this name is never opened.
  if (!folder.StatChild(name, info) || !S_ISREG(info.st_mode)) return;
  // O_NONBLOCK: a FIFO swapped in after the look above makes the open return at once, and the
  // check below refuses it.
  const int fd = ::openat(folder.Fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  // size_ is fixed here; ReadAt checks ranges against it, not the size now.
  size_ = info.st_size;
}

ChildFile::~ChildFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ChildFile::ReadAt(qint64 offset, qint64 length, QByteArray& out) const {
  out.clear();
  // Written as length > size_ - offset so offset + length can't overflow: size 100, offset 90,
  // length 20 gives 20 > 10, refused.
  if (fd_ < 0 || offset < 0 || length < 0 || offset > size_ || length > size_ - offset) return false;
  out.resize(length);
  qint64 done = 0;
  while (done < length) {
    const ssize_t got = ::pread(fd_, out.data() + done, static_cast<size_t>(length - done), offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      out.clear();
      return false;  // the file shrank meanwhile, or can't be read
    }
    done += got;
  }
  return true;
}

}  // namespace pylondex::platform
