/*
 * Opens a regular file below a drive's root one name at a time, each name relative to the
 * descriptor of the folder above it, so the path is never looked up whole. Confinement comes from
 * openat2's resolve flags, else from openat with O_NOFOLLOW and a device check. Open keeps the
 * folder descriptor, name, device and inode, which Remove uses to unlink only the file that was
 * opened.
 */
#include "platform/files/file_on_drive.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <QStringList>

#include "platform/files/file_api.h"
#include "platform/files/file_stream.h"
#include "platform/files/folder_listing.h"
#include "platform/files/native_path.h"

namespace pylondex::platform {

namespace {

// Read by every Openat2 call; UseOpenat2 turns it off for all threads at once.
std::atomic<bool> useOpenat2{true};

// Fails a lookup that would leave dirFd's tree, pass through any symbolic or /proc magic link, or
// cross onto another mount.
constexpr quint64 kBeneath = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;

// One name opened below `dirFd` under the kernel's own confinement. -1 with errno ENOSYS where the
// kernel lacks openat2, or a sandbox refuses it.
int Openat2(int dirFd, const char* name, int flags) {
  if (!useOpenat2) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<quint64>(flags | O_CLOEXEC | O_NOFOLLOW);
  how.resolve = kBeneath;
  long fd = -1;
  // EAGAIN: a rename elsewhere on the file system raced the lookup; a few tries are enough.
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd = ::syscall(SYS_openat2, dirFd, name, &how, sizeof how);
    if (fd >= 0 || errno != EAGAIN) break;
  }
  if (fd < 0 && errno == EPERM) errno = ENOSYS;  // seccomp filters that predate openat2 answer EPERM
  return static_cast<int>(fd);
}

}  // namespace

int OpenNameBelow(int dirFd, const QByteArray& name, int flags, dev_t device) {
  int fd = Openat2(dirFd, name.constData(), flags);
  // An openat2 refusal is final; only a missing openat2 falls back to the looser openat.
  if (fd >= 0 || errno != ENOSYS) return fd;
  fd = ::openat(dirFd, name.constData(), flags | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat info {};
  // The name is one component, so O_NOFOLLOW covers it; the device check stands in for
  // RESOLVE_NO_XDEV, and every mismatch reports EXDEV.
  if (::fstat(fd, &info) != 0 || info.st_dev != device || ((flags & O_DIRECTORY) && !S_ISDIR(info.st_mode))) {
    ::close(fd);
    errno = EXDEV;
    return -1;
  }
  return fd;
}

void FileOnDrive::UseOpenat2(bool use) { useOpenat2 = use; }

FileOnDrive::~FileOnDrive() { Close(); }

void FileOnDrive::Close() {
  if (fileFd_ >= 0) ::close(fileFd_);
  if (folderFd_ >= 0) ::close(folderFd_);
  fileFd_ = folderFd_ = -1;
  name_.clear();
  path_.clear();
}

bool IsBelowRoot(const QString& root, const QString& path) {
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  return !root.isEmpty() && path.startsWith(prefix) && path.size() > prefix.size();
}

bool FileOnDrive::Open(const QString& root, const QString& path) {
  Close();
  if (!IsBelowRoot(root, path)) return false;
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  const QStringList names = path.mid(prefix.size()).split(QLatin1Char('/'));
  for (const QString& name : names) {
    // An empty name (from "a//b" or a trailing slash), "." or ".." is refused, so each name is
    // exactly one step down.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  }

  int folder = ::open(NativePath(root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  struct stat rootInfo {};
  if (::fstat(folder, &rootInfo) != 0) {
    ::close(folder);
    return false;
  }
  // Every name but the last is a folder: for root /mnt/d and /mnt/d/x/y/f.txt, x then y are opened
  // as O_PATH folders, each step closing the one before.
  for (qsizetype i = 0; i + 1 < names.size(); ++i) {
    const int next = OpenNameBelow(folder, NativePath(names[i]), O_PATH | O_DIRECTORY, rootInfo.st_dev);
    ::close(folder);
    if (next < 0) return false;
    folder = next;
  }

  // The entry is looked at before it is opened: opening a device or a FIFO can have effects.
  const QByteArray name = NativePath(names.back());
  struct stat before {};
  if (::fstatat(folder, name.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode) ||
      before.st_dev != rootInfo.st_dev) {
    ::close(folder);
    return false;
  }
  const int file = OpenNameBelow(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY, rootInfo.st_dev);
  struct stat opened {};
  // Same device and inode as the look before: an entry swapped between fstatat and open is
  // refused.
  if (file < 0 || ::fstat(file, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
      opened.st_ino != before.st_ino) {
    if (file >= 0) ::close(file);
    ::close(folder);
    return false;
  }
  ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
  folderFd_ = folder;
  fileFd_ = file;
  name_ = name;
  path_ = NativePath(path);
  device_ = opened.st_dev;
  inode_ = opened.st_ino;
  return true;
}

qint64 FileOnDrive::Size() const {
  struct stat info {};
  return fileFd_ >= 0 && ::fstat(fileFd_, &info) == 0 ? static_cast<qint64>(info.st_size) : -1;
}

bool FileOnDrive::OpenForReading(FileStream& stream) const {
  return fileFd_ >= 0 && stream.OpenDuplicate(fileFd_);
}

bool FileOnDrive::SetAttributes(quint32 attributes) { return fileFd_ >= 0 && SetAttributesOf(fileFd_, attributes); }

bool FileOnDrive::Remove() {
  if (fileFd_ < 0) return false;
  // Unlinks only while the name still refers to the inode that was opened, so a file put in its
  // place meanwhile is left alone.
  struct stat now {};
  if (::fstatat(folderFd_, name_.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != device_ ||
      now.st_ino != inode_) {
    return false;
  }
  if (::unlinkat(folderFd_, name_.constData(), 0) != 0) return false;
  NoteRemoval(path_);
  return true;
}

}  // namespace pylondex::platform
