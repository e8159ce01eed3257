#include "platform/files/empty_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <vector>

namespace pylondex::platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
// Folders kept open at once; the levels above them are opened again through ".." on the way back.
constexpr size_t kOpenLevels = 16;

// One folder on the way down.
struct Level {
  DIR* dir = nullptr;  // null while closed to save descriptors
  dev_t device = 0;
  ino_t inode = 0;
  QByteArray name;            // its name in the level above
  std::set<QByteArray> kept;  // names that stay: skipped when the folder is read again
};

class Walk {
 public:
  Walk(dev_t device, quint64 mount) : device_(device), mount_(mount) {}
  ~Walk() {
    for (Level& level : levels_) {
      if (level.dir) ::closedir(level.dir);
    }
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  bool Run(int fd, const struct stat& info) {
    if (!Push(fd, info, {})) return false;
    while (!levels_.empty()) {
      if (!Step()) return false;
    }
    return emptied_;
  }

 private:
  bool Push(int fd, const struct stat& info, const QByteArray& name) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return false;
    }
    levels_.push_back({dir, info.st_dev, info.st_ino, name, {}});
    if (levels_.size() - firstOpen_ > kOpenLevels) {
      ::closedir(levels_[firstOpen_].dir);
      levels_[firstOpen_].dir = nullptr;
      ++firstOpen_;
    }
    return true;
  }

  // Handles the next name of the deepest folder, or leaves that folder when it has none left.
  // False when the way back up no longer leads where it came from.
  bool Step() {
    Level& level = levels_.back();
    const dirent* entry = ::readdir(level.dir);
    if (!entry) return Leave();
    const QByteArray name(entry->d_name);
    if (name == "." || name == ".." || level.kept.count(name)) return true;
    const int fd = ::dirfd(level.dir);
    struct stat info {};
    if (::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return true;  // gone meanwhile
    if (!S_ISDIR(info.st_mode)) {
      if (::unlinkat(fd, name.constData(), 0) != 0) level.kept.insert(name);
      return true;
    }
    if (info.st_dev != device_) {
      level.kept.insert(name);  // another file system mounted here
      return true;
    }
    const int child = ::openat(fd, name.constData(), kFolderFlags);
    struct stat opened {};
    if (child < 0 || ::fstat(child, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
      // Unreadable, or swapped for something else between the look and the open.
      if (child >= 0) ::close(child);
      if (::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0) level.kept.insert(name);
      return true;
    }
    if (FolderHandle::MountIdOf(child) != mount_) {
      ::close(child);
      level.kept.insert(name);  // another mount of this same file system (a bind mount)
      return true;
    }
    if (!Push(child, opened, name)) level.kept.insert(name);
    return true;
  }

  bool Leave() {
    Level done = std::move(levels_.back());
    levels_.pop_back();
    if (levels_.empty()) {
      emptied_ = done.kept.empty();
      ::closedir(done.dir);
      return true;
    }
    Level& parent = levels_.back();
    if (!parent.dir && !Reopen(done, parent)) {
      ::closedir(done.dir);
      return false;
    }
    ::closedir(done.dir);
    if (!done.kept.empty() || ::unlinkat(::dirfd(parent.dir), done.name.constData(), AT_REMOVEDIR) != 0) {
      parent.kept.insert(done.name);
    }
    return true;
  }

  // Opens the folder above `child` again through "..", only while it is still the folder that was
  // left: a folder moved elsewhere meanwhile ends the walk instead of leading out of the tree. It is
  // read again from its start; what was removed is gone and what stays is skipped.
  bool Reopen(const Level& child, Level& parent) {
    const int fd = ::openat(::dirfd(child.dir), "..", kFolderFlags);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_dev != parent.device || info.st_ino != parent.inode) {
      if (fd >= 0) ::close(fd);
      return false;
    }
    parent.dir = ::fdopendir(fd);
    if (!parent.dir) {
      ::close(fd);
      return false;
    }
    firstOpen_ = levels_.size() - 1;
    return true;
  }

  const dev_t device_;
  const quint64 mount_;
  std::vector<Level> levels_;
  size_t firstOpen_ = 0;
  bool emptied_ = false;
};

}  // namespace

bool EmptyFolder(const FolderHandle& folder) {
  struct stat info {};
  if (!folder.Stat(info) || !S_ISDIR(info.st_mode)) return false;
  // The walk reads the folder through a descriptor of its own and leaves the caller's open.
  const int fd = ::openat(folder.Fd(), ".", kFolderFlags);
  if (fd < 0) return false;
  Walk walk(info.st_dev, FolderHandle::MountIdOf(fd));
  return walk.Run(fd, info);
}

}  // namespace pylondex::platform
