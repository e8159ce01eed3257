#include "platform/files/file_tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/files/file_api.h"
#include "platform/files/native_path.h"

namespace pylondex::platform {

namespace {

// Open folders beyond this are closed from the bottom of the stack and opened again from their
// child ("..") when the walk comes back up to them.
constexpr size_t kOpenFolderLimit = 32;
// A path on a drive holds at most 32,767 characters, and each level takes at least two.
constexpr size_t kMaxDepth = 16384;
constexpr size_t kListingBufferSize = 32 * 1024;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// What tells one folder from another, and its mount from another mount of the same file system.
struct Identity {
  dev_t device = 0;
  quint64 mount = 0;  // 0 where the kernel doesn't tell
  quint64 inode = 0;
};

std::optional<Identity> FolderIdentity(int fd) {
  struct statx info {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_MNT_ID, &info) != 0 || !S_ISDIR(info.stx_mode))
    return std::nullopt;
  return Identity{makedev(info.stx_dev_major, info.stx_dev_minor),
                  (info.stx_mask & STATX_MNT_ID) ? info.stx_mnt_id : 0, info.stx_ino};
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

class TreeWalk {
 public:
  TreeWalk(const std::atomic<bool>& keepGoing, const OnWalkedFile& onFile) : keepGoing_(keepGoing), onFile_(onFile) {}
  ~TreeWalk() {
    for (const Frame& frame : frames_) {
      if (frame.fd >= 0) ::close(frame.fd);
    }
  }
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  WalkEnd Run(const QString& root);

 private:
  struct Frame {
    int fd = -1;
    Identity id;
    std::string name;       // its name in its parent; empty for the root
    size_t pathEnd = 0;     // its path is path_ up to here
    std::vector<std::string> pending;  // sub-folders not entered yet, the one to enter next last
  };

  bool OnRootFileSystem(const Identity& id) const { return id.device == root_.device && id.mount == root_.mount; }
  WalkEnd List(Frame& frame);
  bool Enter(const std::string& name);
  void Push(int fd, const Identity& id, const std::string& name);
  void CloseBottomFolders();
  bool LeaveFinishedFolders();
  void CloseFolder(int fd);
  int OpenChecked(int parentFd, const char* name, const Identity& expected) const;
  bool Reopen(size_t index, int childFd);

  const std::atomic<bool>& keepGoing_;
  const OnWalkedFile& onFile_;
  QByteArray rootPath_;
  Identity root_;
  long fileSystemMagic_ = 0;
  std::string path_;  // the path of the folder on top, without a trailing slash
  std::vector<Frame> frames_;
  std::unordered_set<quint64> inodesOnStack_;
  size_t openFolders_ = 0;
  size_t closedBelow_ = 0;  // every frame below this index has its folder closed
  std::vector<char> buffer_ = std::vector<char>(kListingBufferSize);
};

WalkEnd TreeWalk::Run(const QString& root) {
  rootPath_ = NativePath(root);
  path_.assign(rootPath_.constData(), static_cast<size_t>(rootPath_.size()));
  while (!path_.empty() && path_.back() == '/') path_.pop_back();

  const int fd = ::open(rootPath_.constData(), kFolderFlags & ~O_NOFOLLOW);
  if (fd < 0) return WalkEnd::Done;
  const std::optional<Identity> id = FolderIdentity(fd);
  struct statfs fileSystem {};
  if (!id || ::fstatfs(fd, &fileSystem) != 0) {
    ::close(fd);
    return WalkEnd::Done;
  }
  root_ = *id;
  fileSystemMagic_ = static_cast<long>(fileSystem.f_type);
  frames_.push_back({fd, *id, {}, path_.size(), {}});
  inodesOnStack_.insert(id->inode);
  openFolders_ = 1;

  for (;;) {
    const WalkEnd listed = List(frames_.back());
    if (listed != WalkEnd::Done) return listed;
    // The next folder to enter: the last one found below the deepest folder that has any left.
    do {
      if (!LeaveFinishedFolders()) return WalkEnd::Done;
      if (!keepGoing_.load(std::memory_order_relaxed)) return WalkEnd::Stopped;
      Frame& top = frames_.back();
      const std::string name = std::move(top.pending.back());
      top.pending.pop_back();
      if (Enter(name)) break;
    } while (true);
  }
}

WalkEnd TreeWalk::List(Frame& frame) {
  const WalkedFolder folder(frame.fd, std::string_view(path_).substr(0, frame.pathEnd), fileSystemMagic_,
                            root_.device, frames_.size() == 1);
  for (;;) {
    // A read error (a drive pulled out) ends the folder with what was read of it.
    const ssize_t size = ::getdents64(frame.fd, buffer_.data(), buffer_.size());
    if (size <= 0) return WalkEnd::Done;
    for (ssize_t offset = 0; offset < size;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_.data() + offset);
      offset += entry->d_reclen;
      if (!keepGoing_.load(std::memory_order_relaxed)) return WalkEnd::Stopped;
      const char* name = entry->d_name;
      if (IsDotOrDotDot(name)) continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        // Only file systems whose listing doesn't say cost a look at the entry.
        struct stat info {};
        if (::fstatat(frame.fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        frame.pending.emplace_back(name);
      } else if (type == DT_REG && !onFile_(folder, name)) {
        return WalkEnd::Ended;
      }
    }
  }
}

bool TreeWalk::Enter(const std::string& name) {
  if (frames_.size() >= kMaxDepth) return false;
  const int fd = ::openat(frames_.back().fd, name.c_str(), kFolderFlags);
  if (fd < 0) return false;  // unreadable, gone, or a symbolic link put in its place meanwhile
  const std::optional<Identity> id = FolderIdentity(fd);
  if (!id || !OnRootFileSystem(*id) || inodesOnStack_.contains(id->inode)) {
    ::close(fd);
    return false;
  }
  Push(fd, *id, name);
  return true;
}

void TreeWalk::Push(int fd, const Identity& id, const std::string& name) {
  path_.resize(frames_.back().pathEnd);
  path_ += '/';
  path_ += name;
  frames_.push_back({fd, id, name, path_.size(), {}});
  inodesOnStack_.insert(id.inode);
  ++openFolders_;
  CloseBottomFolders();
}

void TreeWalk::CloseBottomFolders() {
  while (openFolders_ > kOpenFolderLimit && closedBelow_ + 1 < frames_.size()) {
    Frame& frame = frames_[closedBelow_++];
    if (frame.fd < 0) continue;
    ::close(frame.fd);
    frame.fd = -1;
    --openFolders_;
  }
}

// Leaves the folders on top that have nothing left to enter, and opens the folder that then comes
// on top again if it was closed. False when no folder is left.
bool TreeWalk::LeaveFinishedFolders() {
  for (;;) {
    int childFd = -1;  // the folder left last, a child of the one now on top
    while (!frames_.empty() && frames_.back().pending.empty()) {
      CloseFolder(childFd);
      childFd = frames_.back().fd;
      inodesOnStack_.erase(frames_.back().id.inode);
      frames_.pop_back();
    }
    const bool ready = frames_.empty() || frames_.back().fd >= 0 || Reopen(frames_.size() - 1, childFd);
    CloseFolder(childFd);
    if (frames_.empty()) return false;
    if (ready) return true;
    // A folder that can't be reached again is given up with what is left of it.
    frames_.back().pending.clear();
  }
}

void TreeWalk::CloseFolder(int fd) {
  if (fd < 0) return;
  ::close(fd);
  --openFolders_;
}

// Opens `name` below `parentFd` when it is still the folder that was walked.
int TreeWalk::OpenChecked(int parentFd, const char* name, const Identity& expected) const {
  const int fd = ::openat(parentFd, name, kFolderFlags);
  if (fd < 0) return -1;
  const std::optional<Identity> id = FolderIdentity(fd);
  if (!id || id->device != expected.device || id->mount != expected.mount || id->inode != expected.inode) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Opens the closed folder of frame `index` again: through ".." of the child just left when there
// is one, else name by name from the nearest open folder below it, or from the root's path.
bool TreeWalk::Reopen(size_t index, int childFd) {
  int fd = childFd >= 0 ? OpenChecked(childFd, "..", frames_[index].id) : -1;
  size_t opened = index;
  if (fd < 0) {
    size_t level = index;
    while (level > 0 && frames_[level - 1].fd < 0) --level;
    if (level == 0) {
      fd = ::open(rootPath_.constData(), kFolderFlags & ~O_NOFOLLOW);
      const std::optional<Identity> id = fd >= 0 ? FolderIdentity(fd) : std::nullopt;
      if (!id || id->device != root_.device || id->mount != root_.mount || id->inode != root_.inode) {
        if (fd >= 0) ::close(fd);
        return false;
      }
      opened = 0;
      frames_[0].fd = fd;
      ++openFolders_;
      closedBelow_ = 0;
      if (index == 0) return true;
      ++level;
    }
    // The folders between are opened only on the way through.
    for (; level <= index; ++level) {
      const int parent = fd >= 0 ? fd : frames_[level - 1].fd;
      const int next = OpenChecked(parent, frames_[level].name.c_str(), frames_[level].id);
      if (parent != frames_[level - 1].fd) ::close(parent);
      if (next < 0) return false;
      fd = next;
    }
  }
  frames_[index].fd = fd;
  ++openFolders_;
  closedBelow_ = std::min(closedBelow_, opened);
  CloseBottomFolders();
  return true;
}

}  // namespace

QString WalkedFolder::PathOf(std::string_view name) const {
  std::string path;
  path.reserve(nativePath_.size() + 1 + name.size());
  path.append(nativePath_).append(1, '/').append(name);
  return DecodeFileName(path.data(), static_cast<qsizetype>(path.size()));
}

bool WalkedFolder::IsHidden(std::string_view name) const { return IsHiddenEntry(fd_, name, fileSystemMagic_); }

HeldFolder::HeldFolder(const WalkedFolder& folder)
    : fd_(::fcntl(folder.fd_, F_DUPFD_CLOEXEC, 0)),
      path_(folder.nativePath_),
      fileSystemMagic_(folder.fileSystemMagic_),
      device_(folder.device_),
      isRoot_(folder.isRoot_) {}

OwnedDescriptor WalkedFolder::OpenFile(std::string_view name, qint64 maxBytes) const {
  const std::string entry(name);
  // O_NONBLOCK: a FIFO put in the file's place meanwhile must not wait for a writer.
  OwnedDescriptor file(::openat(fd_, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (!file.IsValid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != device_ ||
      info.st_size > maxBytes) {
    return OwnedDescriptor();
  }
  return file;
}

WalkEnd WalkFileTree(const QString& root, const std::atomic<bool>& keepGoing, const OnWalkedFile& onFile) {
  if (!keepGoing.load(std::memory_order_relaxed)) return WalkEnd::Stopped;
  TreeWalk walk(keepGoing, onFile);
  return walk.Run(root);
}

}  // namespace pylondex::platform
