/*
 * Opens a drive's folders by descriptor, starting from the root and going one name at a time, then
 * looks at, makes and removes entries relative to that descriptor. OpenRoot and OpenSubfolder both
 * hand their descriptor to Adopt, which checks that it is a folder and records its device and
 * path; KindOf compares against that device to tell a mounted folder apart. Successful removals
 * are passed to NoteRemoval, which keeps this thread's cached listings true.
 */
#include "platform/files/folder_on_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file_api.h"
#include "platform/files/file_on_drive.h"
#include "platform/files/folder_listing.h"
#include "platform/files/native_path.h"

namespace pylondex::platform {

namespace {

// One name of the folder itself: not empty, no "/" inside, not "." or "..". A trailing "/" is
// allowed, as the file system takes it for a folder.
QString WithoutTrailingSlash(const QString& name) {
  // Only one "/" is chopped, so "a//" becomes "a/", which IsOneName then rejects because it still
  // holds a "/".
  return name.endsWith(QLatin1Char('/')) ? name.chopped(1) : name;
}

bool IsOneName(const QString& name) {
  const QString bare = WithoutTrailingSlash(name);
  return !bare.isEmpty() && !bare.contains(QLatin1Char('/')) && bare != QLatin1String(".") &&
         bare != QLatin1String("..");
}

}  // namespace

FolderOnDrive::~FolderOnDrive() { Close(); }

void FolderOnDrive::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

bool FolderOnDrive::Adopt(int fd, const QString& path) {
  struct stat info {};
  if (fd < 0) return false;
  // Adopt owns the descriptor from here on: it is closed on failure, and the folder held before
  // stays open.
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
    ::close(fd);
    return false;
  }
  // Close also clears path_, and path_ is set again just below.
  Close();
  fd_ = fd;
  device_ = info.st_dev;
  path_ = path;
  return true;
}

bool FolderOnDrive::OpenRoot(const QString& root) {
  if (root.isEmpty()) return false;
  return Adopt(::open(NativePath(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), root);
}

bool FolderOnDrive::OpenSubfolder(const FolderOnDrive& parent, const QString& name) {
  if (!parent.IsOpen() || !IsOneName(name)) return false;
  const QString bare = WithoutTrailingSlash(name);
  const int fd = OpenNameBelow(parent.fd_, NativePath(bare), O_RDONLY | O_DIRECTORY | O_NONBLOCK, parent.device_);
  return Adopt(fd, JoinPath(parent.path_, bare));
}

QString FolderOnDrive::FindName(const QString& name) const {
  if (!IsOpen() || !IsOneName(name)) return {};
  // For example, with path_ "/mnt/a", a found "/mnt/a/Sub" gives "Sub", while a found "/mnt/b/sub"
  // gives nothing.
  const QString found = FindPath(JoinPath(path_, name));
  QString foundName;
  // Only an entry of this folder counts, not whatever FindPath made of a path through a link.
  if (found.isEmpty() || !FileNameOf(found, foundName) || JoinPath(path_, foundName) != found) return {};
  return foundName;
}

FolderOnDrive::EntryKind FolderOnDrive::KindOf(const QString& name) const {
  struct stat info {};
  if (!IsOpen() || !IsOneName(name) ||
      ::fstatat(fd_, NativePath(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return EntryKind::None;
  // fstatat does not follow a link, so a link to a folder falls through to Special.
  if (S_ISDIR(info.st_mode)) return info.st_dev == device_ ? EntryKind::Folder : EntryKind::Mounted;
  return S_ISREG(info.st_mode) ? EntryKind::File : EntryKind::Special;
}

int FolderOnDrive::MakeFolder(const QString& name) {
  if (!IsOpen() || !IsOneName(name)) return EINVAL;
  return ::mkdirat(fd_, NativePath(name).constData(), 0777) == 0 ? 0 : errno;
}

int FolderOnDrive::RemoveFolder(const QString& name) {
  if (!IsOpen() || !IsOneName(name)) return EINVAL;
  const QByteArray native = NativePath(name);
  if (::unlinkat(fd_, native.constData(), AT_REMOVEDIR) != 0) return errno;
  // The cache is told only once the folder is really gone.
  NoteRemoval(NativePath(JoinPath(path_, WithoutTrailingSlash(name))));
  return 0;
}

int FolderOnDrive::RemoveEntry(const QString& name) {
  // A trailing "/" names a folder, and this never removes one.
  if (!IsOpen() || !IsOneName(name) || name.endsWith(QLatin1Char('/'))) return EINVAL;
  if (::unlinkat(fd_, NativePath(name).constData(), 0) != 0) return errno;
  NoteRemoval(NativePath(JoinPath(path_, name)));
  return 0;
}

bool FolderOnDrive::SetAttributes(quint32 attributes) { return IsOpen() && SetAttributesOf(fd_, attributes); }

}  // namespace pylondex::platform
