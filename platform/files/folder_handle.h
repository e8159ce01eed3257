#pragma once
// A folder held by its descriptor, and the names in it reached one at a time without following a
// symbolic link: the cleaning of browser caches and trash folders walks these, so that a link in
// them is removed itself and whatever it points at is never touched.
#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <functional>

namespace pylondex::platform {

class FolderHandle {
 public:
  FolderHandle() = default;
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // The folder at an absolute path given by the system or the user's own settings (the cache home,
  // a mount point): links on the way there are followed. Not open when it is no folder.
  static FolderHandle OpenPath(const QString& path);
  // The sub-folder `name` (one name, never "." or ".."), itself: not open when it is a symbolic
  // link or anything but a folder.
  FolderHandle OpenChild(const QByteArray& name) const;

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // The folder's own status, and that of a name in it without following a link.
  bool Stat(struct stat& info) const;
  bool StatChild(const QByteArray& name, struct stat& info) const;
  // The mount the folder is reached through; 0 where the kernel doesn't tell. Two mounts of one
  // file system (a bind mount) have one device but each its own mount.
  quint64 MountId() const { return MountIdOf(fd_); }
  static quint64 MountIdOf(int fd);

  // The names in the folder, "." and ".." left out, as the file system lists them; names removed
  // meanwhile may still be given. `onName` answers false to stop. False when it can't be read.
  bool List(const std::function<bool(const QByteArray& name)>& onName) const;
  // Removes a name that is not a folder: a file, a symbolic link (the link, not its target), a FIFO.
  bool RemoveChild(const QByteArray& name) const;

 private:
  explicit FolderHandle(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A regular file in a folder, opened without following a link and without waiting on a FIFO or a
// device (which are never opened). Reads are checked against the file's size.
class ChildFile {
 public:
  ChildFile(const FolderHandle& folder, const QByteArray& name);
  ~ChildFile();
  ChildFile(const ChildFile&) = delete;
  ChildFile& operator=(const ChildFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  qint64 Size() const { return size_; }
  // Exactly `length` bytes from `offset`; false when the file doesn't hold them all.
  bool ReadAt(qint64 offset, qint64 length, QByteArray& out) const;

 private:
  int fd_ = -1;
  qint64 size_ = 0;
};

}  // namespace pylondex::platform
