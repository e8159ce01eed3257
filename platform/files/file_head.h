#pragma once
// The first bytes of a file, read whole in one go, for small formats parsed in memory.
#include <QByteArray>
#include <QString>

namespace pylondex::platform {

enum class FileHead { Read, Missing, Unreadable };

// Up to `maxBytes` bytes from the start of the regular file `path` (a final symbolic link is
// followed). A folder, FIFO or device is Unreadable, and never read nor waited on.
FileHead ReadFileHead(const QString& path, qint64 maxBytes, QByteArray& bytes);

}  // namespace pylondex::platform
