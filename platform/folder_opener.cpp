/*
 * Keeps one process-wide folder opener behind a mutex. OpenFolder first checks that the path is a
 * folder and not a reparse point, then calls a copy of the opener taken under the lock.
 */
#include "platform/folder_opener.h"

#include <mutex>

#include "platform/file_api.h"

namespace pylondex::platform {

namespace {

struct InstalledOpener {
  std::mutex mutex;
  FolderOpener opener;
};

InstalledOpener& Installed() {
  static InstalledOpener installed;
  return installed;
}

}  // namespace

FolderOpener SetFolderOpener(FolderOpener opener) {
  InstalledOpener& installed = Installed();
  std::lock_guard lock(installed.mutex);
  // After the swap, `opener` holds the previous one, possibly empty, for the caller.
  std::swap(installed.opener, opener);
  return opener;
}

bool OpenFolder(const QString& folder) {
  const quint32 attributes = GetFileAttributes(folder);
  if (attributes == attr::kInvalid || !(attributes & attr::kDirectory) || (attributes & attr::kReparsePoint)) {
    return false;
  }
  FolderOpener opener;
  {
    InstalledOpener& installed = Installed();
    std::lock_guard lock(installed.mutex);
    // The copy is called after the lock is released, so a slow opener doesn't hold up
    // SetFolderOpener, and one that calls it doesn't deadlock.
    opener = installed.opener;
  }
  return opener && opener(folder);
}

}  // namespace pylondex::platform
