#include "tools/trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "platform/drives/block_devices.h"
#include "platform/drives/mount_table.h"
#include "platform/files/empty_folder.h"
#include "platform/files/folder_handle.h"
#include "platform/log.h"
#include "platform/seams.h"

namespace pylondex {

namespace {

using platform::FolderHandle;

// A trash folder the user may empty: a real folder (opened without following a link) owned by the user.
bool IsUsersFolder(const FolderHandle& folder, struct stat& info) {
  return folder.Stat(info) && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

class TrashEmptier {
 public:
  // Empties the trash folder `name` inside `parent`, once even when reached from several mounts.
  void Empty(const FolderHandle& parent, const QByteArray& name, const QString& shownPath) {
    const FolderHandle trash = parent.OpenChild(name);
    struct stat info {};
    if (!trash.IsOpen() || !IsUsersFolder(trash, info)) return;
    if (!seen_.insert({info.st_dev, info.st_ino}).second) return;
    bool emptied = true;
    // The files go first: an item left without its description would no longer show in the trash.
    for (const char* part : {"files", "info"}) {
      const FolderHandle folder = trash.OpenChild(part);
      struct stat partInfo {};
      if (!folder.IsOpen() || !folder.Stat(partInfo)) {
        // None yet is empty; a link or a file in its place is left alone, and the trash not emptied.
        struct stat entry {};
        if (trash.StatChild(part, entry)) {
          emptied = false;
          qCInfo(lcBackground) << "trash not emptied: not a folder:" << shownPath + QLatin1Char('/') + QLatin1String(part);
        }
        continue;
      }
      // Something mounted as the part itself, of another file system or of this one, is no trash.
      if (partInfo.st_dev != info.st_dev || folder.MountId() != trash.MountId() || !platform::EmptyFolder(folder)) {
        emptied = false;
        qCInfo(lcBackground) << "trash not emptied completely:" << shownPath + QLatin1Char('/') + QLatin1String(part);
      }
    }
    if (emptied) emptied_.append(shownPath);
  }

  // The trash folders at the top of a mounted volume.
  void EmptyVolume(const QString& mountPoint) {
    const FolderHandle root = FolderHandle::OpenPath(mountPoint);
    if (!root.IsOpen()) return;
    const QString base = mountPoint.endsWith(QLatin1Char('/')) ? mountPoint : mountPoint + QLatin1Char('/');
    const QByteArray uid = QByteArray::number(::geteuid());
    // A shared ".Trash" is trusted only when it is a real folder with the sticky bit, so that no
    // user can swap another's trash folder.
    struct stat shared {};
    if (root.StatChild(".Trash", shared) && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)) {
      const FolderHandle sharedTrash = root.OpenChild(".Trash");
      struct stat opened {};
      if (sharedTrash.Stat(opened) && (opened.st_mode & S_ISVTX)) {
        Empty(sharedTrash, uid, base + QStringLiteral(".Trash/") + QLatin1String(uid));
      }
    }
    const QByteArray own = ".Trash-" + uid;
    Empty(root, own, base + QLatin1String(own));
  }

  QStringList Emptied() { return std::move(emptied_); }

 private:
  std::set<std::pair<dev_t, ino_t>> seen_;
  QStringList emptied_;
};

}  // namespace

QStringList EmptyTrash() {
  TrashEmptier emptier;
  const QString dataHome = platform::DataHome();
  emptier.Empty(FolderHandle::OpenPath(dataHome), "Trash", dataHome + QStringLiteral("/Trash"));

  // The volumes the program knows as drives: local block devices, removable or fixed. Network and
  // pseudo file systems are left out, so that a dead server can't hang the clean.
  const QString sysfs = platform::SysfsRoot();
  std::set<QString> done;
  for (const platform::MountEntry& mount : platform::ReadMountTable(platform::MountInfoPath())) {
    if (platform::ClassifyVolume(sysfs, mount).kind == platform::VolumeKind::NotADrive) continue;
    if (done.insert(mount.mountPoint).second) emptier.EmptyVolume(mount.mountPoint);
  }
  return emptier.Emptied();
}

}  // namespace pylondex
