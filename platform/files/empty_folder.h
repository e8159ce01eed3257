#pragma once
// Deletes everything inside a folder, however deep, and keeps the folder itself.
#include "platform/files/folder_handle.h"

namespace pylondex::platform {

// Removes the folder's contents: a symbolic link is removed, never followed; a folder on another
// file system or another mount of this one (something mounted inside) is left as it is; nothing
// outside the folder is touched. The walk keeps its own stack, so depth costs neither the thread's
// stack nor more than a few descriptors. True when the folder is empty at the end.
bool EmptyFolder(const FolderHandle& folder);

}  // namespace pylondex::platform
