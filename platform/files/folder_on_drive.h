#pragma once
// A folder on a drive, opened from the drive's root without ever leaving it. The entries in it are
// looked at, made and removed by name through the folder's descriptor, so a name swapped for a
// symbolic link meanwhile is never followed, and nothing is done on another file system.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace pylondex::platform {

class FolderOnDrive {
 public:
  enum class EntryKind {
    None,    // nothing of that name
    Folder,  // a real folder on the drive's own file system
    File,    // a regular file
    Special, // a symbolic link, FIFO, device or socket
    Mounted, // a folder of another file system mounted there
  };

  FolderOnDrive() = default;
  ~FolderOnDrive();
  FolderOnDrive(const FolderOnDrive&) = delete;
  FolderOnDrive& operator=(const FolderOnDrive&) = delete;

  // Opens the drive's root (its mount point).
  bool OpenRoot(const QString& root);
  // Opens the real folder `name` of `parent`: no link, not on another file system.
  bool OpenSubfolder(const FolderOnDrive& parent, const QString& name);
  bool IsOpen() const { return fd_ >= 0; }
  // The folder's full path.
  QString Path() const { return path_; }

  // The name of the entry that matches `name` exactly, else without regard to letter case (as the
  // drive's own system sees it); empty when none does.
  QString FindName(const QString& name) const;
  EntryKind KindOf(const QString& name) const;

  // Each answers 0 on success, else the error number. Names are handed to the file system as given,
  // a trailing "/" included.
  int MakeFolder(const QString& name);
  // Removes an empty folder only.
  int RemoveFolder(const QString& name);
  // Removes a name that is not a folder: a symbolic link itself, never what it points to.
  int RemoveEntry(const QString& name);

  // The folder's own attributes (file_api.h), through its descriptor.
  bool SetAttributes(quint32 attributes);

  int Descriptor() const { return fd_; }
  dev_t Device() const { return device_; }

 private:
  void Close();
  bool Adopt(int fd, const QString& path);

  int fd_ = -1;
  dev_t device_ = 0;
  QString path_;
};

}  // namespace pylondex::platform
