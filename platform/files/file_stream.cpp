/*
 * Reads and writes one file through a raw descriptor held in fd_, which every open first releases
 * through Close. Opening a name for reading looks at it with lstat and again with fstat, and goes
 * on only when both show the same regular file. Write counts bytes in written_ and started_, and
 * WriteBehind pushes full chunks toward the device. SyncAndClose and Close reset both counters, so
 * a reused stream counts again from zero. SyncFolder and RestrictToOwner act on a path alone.
 */
#include "platform/files/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/files/native_path.h"

namespace pylondex::platform {

FileStream::~FileStream() { Close(); }

bool FileStream::OpenRegularForReading(const QString& path) {
  Close();
  const QByteArray native = NativePath(path);
  struct stat before {};
  // Looking first keeps devices and FIFOs from ever being opened: opening some of them has effects.
  if (::lstat(native.constData(), &before) != 0 || !S_ISREG(before.st_mode)) return false;
  // O_NONBLOCK: should the name have become a FIFO meanwhile, the open must not wait for a writer.
  const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {};
  // Device and inode must match what lstat saw: a name replaced between the look and the open is
  // refused.
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
      opened.st_ino != before.st_ino) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = fd;
  return true;
}

qint64 FileStream::Size() const {
  struct stat info {};
  return fd_ >= 0 && ::fstat(fd_, &info) == 0 ? static_cast<qint64>(info.st_size) : -1;
}

bool FileStream::OpenDuplicate(int fd) {
  Close();
  // The duplicate shares its file offset with `fd`, so the seek to 0 below moves it for both.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return false;
  struct stat info {};
  if (::fstat(own, &info) != 0 || !S_ISREG(info.st_mode) || ::lseek(own, 0, SEEK_SET) != 0) {
    ::close(own);
    return false;
  }
  ::posix_fadvise(own, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = own;
  return true;
}

bool FileStream::CreateNew(const QString& path, NewFilePermissions permissions, bool* nameTaken) {
  return CreateNewIn(AT_FDCWD, NativePath(path), permissions, nameTaken);
}

bool FileStream::CreateNewIn(int folderFd, const QByteArray& name, NewFilePermissions permissions, bool* nameTaken) {
  Close();
  if (nameTaken) *nameTaken = false;
  // kUserDefault asks for 0666, and the umask takes its bits off.
  const mode_t mode = permissions == NewFilePermissions::kOwnerOnly ? 0600 : 0666;
  // O_CREAT with O_EXCL fails on any existing name, a symbolic link included, so nothing is ever
  // replaced.
  const int fd = ::openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    // errno is read right after the failed openat, before any other call can change it.
    if (nameTaken) *nameTaken = errno == EEXIST;
    return false;
  }
  fd_ = fd;
  return true;
}

qint64 FileStream::Read(char* data, qint64 size) {
  if (fd_ < 0) return -1;
  qint64 done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd_, data + done, static_cast<size_t>(size - done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file: `done` may be less than `size`, and 0 when nothing was left.
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool FileStream::Write(const char* data, qint64 size) {
  if (fd_ < 0) return false;
  qint64 done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd_, data + done, static_cast<size_t>(size - done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += put;
  }
  written_ += size;
  WriteBehind();
  return true;
}

void FileStream::WriteBehind() {
  // The device works on one chunk while the next is being filled, so the final flush finds little
  // left to do, and a large file never fills memory with pages waiting to be written.
  while (written_ - started_ >= kWriteBehindChunk) {
    ::sync_file_range(fd_, started_, kWriteBehindChunk, SYNC_FILE_RANGE_WRITE);
    // Waiting on the chunk before the one just started keeps about two chunks in flight. With 20
    // MiB written from 0: start 0–8 MiB; then start 8–16 MiB and wait for 0–8 MiB; the last 4 MiB
    // wait for more writes or the final fsync.
    if (started_ >= kWriteBehindChunk) {
      ::sync_file_range(fd_, started_ - kWriteBehindChunk, kWriteBehindChunk,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
    started_ += kWriteBehindChunk;
  }
}

namespace {
std::atomic<bool> failSync{false};
}  // namespace

// Atomic, so a test can set it while another thread flushes.
void FileStream::FailSyncForTesting(bool fail) { failSync = fail; }

bool FileStream::SyncAndClose() {
  if (fd_ < 0) return false;
  // The real fsync still runs; the test switch only changes the answer.
  const bool synced = ::fsync(fd_) == 0 && !failSync;
  const bool closed = ::close(fd_) == 0;
  // The descriptor is given up whatever close answered, so it is never closed twice.
  fd_ = -1;
  written_ = started_ = 0;
  return synced && closed;
}

void FileStream::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  written_ = started_ = 0;
}

bool SyncFolder(const QString& folder) {
  const int fd = ::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

bool RestrictToOwner(const QString& path) {
  const QByteArray native = NativePath(path);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
  // No group or other bits: nothing to change, and no chmod is made.
  if ((info.st_mode & 077) == 0) return true;
  // 07700 keeps the owner's bits and the setuid, setgid and sticky bits: 0755 becomes 0700.
  return ::chmod(native.constData(), info.st_mode & 07700) == 0;
}

}  // namespace pylondex::platform
