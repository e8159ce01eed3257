#pragma once
// The quarantine folder as the quarantine page sees it: the quarantine files it holds with the paths
// they came from, and the deletion of one of them when the quarantine is emptied.
#include <QString>

#include <functional>

namespace pylondex {

struct QuarantineEntry {
  QString origin;  // the path read from the file's header
  QString path;    // the quarantine file itself
};

// Hands `onEntry` every quarantine file of `folder`, in the order of their names: each regular file
// whose name ends in ".qua" (in any letter case) and whose header reads as a quarantine file's. Only
// the headers are read. Anything else (a foreign or truncated file, a link, a FIFO, a folder) is left
// out and left alone. `onEntry` answers false to stop. False when the folder can't be listed or the
// listing was stopped.
bool ListQuarantineFiles(const QString& folder, const std::function<bool(QuarantineEntry&&)>& onEntry);

// Deletes the quarantine file `path` when it is a regular file directly inside `folder`: a symbolic
// link, a folder or a path outside is refused, and no link on the way is followed.
bool DeleteQuarantineFile(const QString& folder, const QString& path);

}  // namespace pylondex
