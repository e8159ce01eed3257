#pragma once
// One open file, read or written in blocks, for file formats written byte by byte. Closed when it goes
// out of scope.
#include <QByteArray>
#include <QString>

namespace pylondex::platform {

enum class NewFilePermissions {
  kOwnerOnly,    // read and write for the owner alone
  kUserDefault,  // what the user's umask leaves of read and write for everyone
};

class FileStream {
 public:
  FileStream() = default;
  ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // Opens an existing regular file for reading. A final symbolic link is never followed, and a folder,
  // FIFO or device is refused without being read.
  bool OpenRegularForReading(const QString& path);

  // Reads, from its start, a regular file already open as `fd` (which stays open for its owner).
  bool OpenDuplicate(int fd);

  // Creates a new file for writing; never replaces anything. `nameTaken` tells a name already in use
  // (by a file, folder or link) apart from other failures.
  bool CreateNew(const QString& path, NewFilePermissions permissions, bool* nameTaken = nullptr);
  // The same for the name `name` in the folder open as `folderFd`, the name not followed if a link.
  bool CreateNewIn(int folderFd, const QByteArray& name, NewFilePermissions permissions, bool* nameTaken = nullptr);

  bool IsOpen() const { return fd_ >= 0; }
  // The size of the open file now; -1 when it can't be had.
  qint64 Size() const;

  // Reads until `size` bytes are in or the file ends: the count read (0 at the end), -1 on an error.
  qint64 Read(char* data, qint64 size);

  // Writes all `size` bytes; false on any error (a full disk, a drive pulled out).
  bool Write(const char* data, qint64 size);

  // Flushes the content to the device and closes. False when either fails: the content may be lost.
  bool SyncAndClose();
  // Tests: every flush from now on fails, as on a device that lost the content.
  static void FailSyncForTesting(bool fail);

  void Close();

 private:
  static constexpr qint64 kWriteBehindChunk = 8 * 1024 * 1024;
  void WriteBehind();

  int fd_ = -1;
  qint64 written_ = 0;  // bytes written since the file was created
  qint64 started_ = 0;  // bytes whose writing to the device has been started
};

// Flushes a folder's entries to the device, so that a file just created in it outlives a crash.
bool SyncFolder(const QString& folder);

// Takes every permission of the group and of others off a file or folder (not a symbolic link).
bool RestrictToOwner(const QString& path);

}  // namespace pylondex::platform
