#pragma once
// A regular file on a drive, opened from the drive's root without ever leaving it. Whatever is
// swapped in on the drive afterwards (a folder, a symbolic link), changing the file goes through its
// descriptor, and its name is removed only while that name still leads to the file that was opened.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace pylondex::platform {

class FileStream;

// Opens one name (not ".", "..", nor a path) of the folder open as `dirFd` without following a
// symbolic link and without entering another file system than `device`: the kernel's confinement
// (openat2) where it has it, else a check after the open. -1 on failure.
int OpenNameBelow(int dirFd, const QByteArray& name, int flags, dev_t device);

// True when `path` names something below `root` by its text alone (nothing is looked up).
bool IsBelowRoot(const QString& root, const QString& path);

class FileOnDrive {
 public:
  FileOnDrive() = default;
  ~FileOnDrive();
  FileOnDrive(const FileOnDrive&) = delete;
  FileOnDrive& operator=(const FileOnDrive&) = delete;

  // Opens the regular file at `path`, an absolute path below `root` with each name as it is on the
  // drive. Every folder on the way is entered from the root, never through a symbolic link, never
  // into another file system, never through "." or "..". False for anything else: a path outside
  // the root, a link, a folder, a FIFO or a device (which is never opened).
  bool Open(const QString& root, const QString& path);
  bool IsOpen() const { return fileFd_ >= 0; }
  // The open file's descriptor (owned by this object), or -1; for handing the file over as it is.
  int Descriptor() const { return fileFd_; }
  // The open file's size in bytes, or -1.
  qint64 Size() const;

  // A stream reading the opened file from its start.
  bool OpenForReading(FileStream& stream) const;
  // Sets the file's attributes through its descriptor; kNormal clears read-only, hidden and system.
  bool SetAttributes(quint32 attributes);
  // Removes the file's name from its folder, only while that name still leads to the opened file.
  bool Remove();

  // Tests: walk one name at a time with openat, as on kernels without openat2.
  static void UseOpenat2(bool use);

 private:
  void Close();

  int folderFd_ = -1;  // the folder that holds the file
  int fileFd_ = -1;
  QByteArray name_;    // the file's name in that folder
  QByteArray path_;    // the whole path, for the folder listings of the examination
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace pylondex::platform
