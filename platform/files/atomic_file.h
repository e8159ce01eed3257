#pragma once
// Replacing a file's contents so that readers and crashes see the old file or the new one, never a
// mix, and serialising the writers of a folder.
#include <QByteArray>
#include <QString>

namespace pylondex::platform {

// Writes `contents` to a temporary file beside `path`, syncs it and renames it over `path`, then
// syncs the folder. An existing file's permissions (and, where allowed, its owner) are kept; a new
// file gets the usual permissions (0666 less the umask). False, with `path` untouched and no
// temporary file left, on any failure. `path` must not be a symbolic link (see FollowLink).
bool ReplaceFileContents(const QString& path, const QByteArray& contents);

// The file a path names: a final symbolic link followed, any other path as it is. Empty for a
// link that leads nowhere.
QString FollowLink(const QString& path);

// An exclusive lock on a folder (flock), held for the object's life. Threads and processes that
// take it on the same folder run one after another.
class FolderLock {
 public:
  explicit FolderLock(const QString& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool IsLocked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace pylondex::platform
