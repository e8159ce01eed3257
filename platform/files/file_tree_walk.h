#pragma once
// A walk through every folder below a root that stays on the root's own file system: no symbolic
// link is followed, no mount point inside the tree is entered (another file system, or another
// mount of the same one), no folder is entered twice on one way down, and no file is opened. The
// walk keeps its own stack instead of recursing and holds a bounded number of folders open, so a
// tree thousands of folders deep costs neither call stack nor file descriptors.
#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/files/owned_descriptor.h"

namespace pylondex::platform {

// The folder whose entries the walk is reading, as the walk's callback sees it.
class WalkedFolder {
 public:
  WalkedFolder(int fd, std::string_view nativePath, long fileSystemMagic, dev_t device, bool isRoot)
      : fd_(fd), nativePath_(nativePath), fileSystemMagic_(fileSystemMagic), device_(device), isRoot_(isRoot) {}

  // The full path of the entry `name` of this folder, as the program shows paths.
  QString PathOf(std::string_view name) const;
  // Whether the entry is hidden, by the rule of GetFileAttributes (the file system's DOS
  // attributes, else a leading dot). The entry is neither opened nor followed.
  bool IsHidden(std::string_view name) const;
  // True for the folder the walk started from.
  bool IsRoot() const { return isRoot_; }
  // Opens the entry for reading when it is a regular file of this folder's file system of at most
  // `maxBytes`: never through a symbolic link, never a FIFO or a device. Invalid otherwise.
  OwnedDescriptor OpenFile(std::string_view name, qint64 maxBytes) const;

 private:
  friend class HeldFolder;
  int fd_;
  std::string_view nativePath_;  // without a trailing slash: empty for "/"
  long fileSystemMagic_;
  dev_t device_;
  bool isRoot_;
};

// A walked folder kept beyond the walk's visit, with a descriptor and a path of its own: for looks
// at its entries handed to another thread. Invalid when the descriptor could not be had.
class HeldFolder {
 public:
  explicit HeldFolder(const WalkedFolder& folder);
  bool IsValid() const { return fd_.IsValid(); }
  // The folder as the walk showed it; valid for as long as this object lives.
  WalkedFolder View() const { return WalkedFolder(fd_.Get(), path_, fileSystemMagic_, device_, isRoot_); }
  // Whether `folder` is the visit this one was taken from: the walk never shows one path twice.
  bool IsOf(const WalkedFolder& folder) const { return folder.nativePath_ == path_; }

 private:
  OwnedDescriptor fd_;
  std::string path_;
  long fileSystemMagic_;
  dev_t device_;
  bool isRoot_;
};

// Called for each regular file with its folder and its name as raw bytes; false ends the walk.
using OnWalkedFile = std::function<bool(const WalkedFolder& folder, std::string_view name)>;

enum class WalkEnd {
  Done,     // every folder that could be read was read
  Stopped,  // `keepGoing` was found false
  Ended,    // the callback answered false
};

// Walks the tree below `root`. Each folder is listed whole, in the file system's order, before
// the next is entered; the sub-folder found last is entered first. Folders that can't be opened or
// read (no permission, a drive pulled out) are passed over with what could be read of them.
// `keepGoing` is read before each entry. Folders deeper than any drive's paths can reach (16,384
// levels) are not entered.
WalkEnd WalkFileTree(const QString& root, const std::atomic<bool>& keepGoing, const OnWalkedFile& onFile);

}  // namespace pylondex::platform
