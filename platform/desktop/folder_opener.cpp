/*
 * Hands a path to the opener only when its attributes show a folder that is no reparse point; a
 * missing path reads as kInvalid.
 */
#include "platform/desktop/folder_opener.h"

#include "platform/files/file_api.h"

namespace pylondex::platform {

bool OpenFolder(const QString& folder, const FolderOpener& opener) {
  const quint32 attributes = GetFileAttributes(folder);
  if (attributes == attr::kInvalid || !(attributes & attr::kDirectory) || (attributes & attr::kReparsePoint)) {
    return false;
  }
  return opener && opener(folder);
}

}  // namespace pylondex::platform
