#pragma once
// A folder that a user names to be walked as a drive's root, as on a command line. The user chose
// it, so links on the way to it are followed; below it, the walk follows none.
#include <QString>

namespace pylondex::platform {

// `given` as an absolute path without links, "." or "..", into `folder`, when it is a folder that
// can be listed and entered: 0. Else the reason as an errno value (ENOENT, ENOTDIR, EACCES...),
// with `folder` empty. A relative path is taken from the working folder.
int ResolveFolderArgument(const QString& given, QString& folder);

}  // namespace pylondex::platform
