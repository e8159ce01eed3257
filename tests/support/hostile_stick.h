#pragma once
// Sticks built to break the program, on a real file system where the machine allows it: each stick is
// a tmpfs of its own, mounted in a private mount namespace of the test process; else a plain
// temporary folder. Beside each stick lies a canary folder that nothing may touch, and the stick can
// be pulled out or made read-only while the program works on it.
#include <QByteArray>
#include <QString>

#include <map>

#include "tests/support/fixture_drive.h"

namespace pylondex::testing {

enum class StickSpace {
  Tmpfs,   // each stick, and each small disk, a tmpfs in a private mount namespace
  Folder,  // plain temporary folders: mounts are refused here
};

// Enters a private mount namespace for the calling thread and the threads and processes it starts
// afterwards: directly where that is allowed (root), else inside a user namespace of its own (which
// needs a process that has no other thread yet). Answers how sticks are made from then on, and says
// so once on standard error. Later calls answer the first call's result.
// PYLONDEX_HOSTILE_STICKS=folders asks for plain folders, to run the fallback where mounts work.
StickSpace EnterStickSpace();

// Mounts a fresh tmpfs of `bytes` at `folder` (made when missing); false where sticks are folders
// or the mount is refused.
bool MountTmpfs(const QString& folder, qint64 bytes);
// Mounts the folder `from` at `to` as well (a bind mount: the same file system through another
// mount); false where sticks are folders or the mount is refused.
bool BindMount(const QString& from, const QString& to);
// Fills the file system that holds `folder` to the last byte, with a file of its own there.
bool FillDisk(const QString& folder);

class HostileStick {
 public:
  // A USB volume `label` of `system`; a tmpfs of `bytes` where the machine allows it.
  HostileStick(FixtureSystem& system, const QString& label, qint64 bytes = 512LL << 20);
  // Unmounts the stick; a plain folder loses its deep tree (see MakeDeepTree), if it has one.
  ~HostileStick();
  HostileStick(const HostileStick&) = delete;
  HostileStick& operator=(const HostileStick&) = delete;

  QString Root() const { return root_; }
  QChar Letter() const { return letter_; }
  bool IsMounted() const { return mounted_; }
  // A folder outside the stick, beside it, holding a hidden program and a text file; the stick's
  // links point at it.
  QString Canary() const { return canary_; }
  // The stick's content as it stays after a pull-out: the same file system through a second mount
  // (or the folder it was moved to).
  QString Kept() const { return kept_; }

  // Pulls the stick out while it is in use: the mount is detached lazily, so what is open on it
  // stays readable while its root's path leads to an empty folder. A plain folder has its content
  // moved aside instead, to the same effect. False when neither could be done.
  bool PullOut();
  // Remounts the stick read-only; false where sticks are folders or the remount is refused.
  bool MakeReadOnly();

 private:
  QString root_;
  QString canary_;
  QString kept_;
  QChar letter_;
  bool mounted_ = false;
  bool pulled_ = false;
};

// The ordinary stick: an autorun file naming setup.exe, setup.exe, a hidden program in the root,
// and a folder with a script and a text file.
bool FillOrdinary(const QString& root);
// `entries` empty files in the root: every 10,000th a script (".vbs"), the rest text.
bool FillCrowdedRoot(const QString& root, int entries);
// A chain of `depth` folders "d/d/..." below `root` with the file `name` holding `content` at its
// bottom: its path runs far past the longest one the system takes.
bool MakeDeepTree(const QString& root, int depth, const QByteArray& name, const QByteArray& content);
// Removes the chain of folders "d/d/..." below `root` with their files, however deep: each folder's
// child is moved up to the root before the folder goes.
void RemoveDeepTree(const QString& root);

// Every regular file below `folder` by its path relative to it, with its bytes (files over 16 MiB:
// their size and first mebibyte, enough to tell them apart). Folders deeper than 64 levels are
// not read. Names are the bytes on the file system.
std::map<QByteArray, QByteArray> FilesBelow(const QString& folder);

// The peak memory a process may add to its own start, given generously: the sanitizers more than
// double what a release build uses.
constexpr qint64 kMemoryBoundKiB = 256 * 1024;

}  // namespace pylondex::testing
