/*
 * Opens the file without waiting (O_NONBLOCK), refuses anything but a regular file, then reads 64
 * KiB chunks until `maxBytes` or end of file; a failed read empties `bytes`, so a partial head is
 * never returned.
 */
#include "platform/files/file_head.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/native_path.h"

namespace pylondex::platform {

FileHead ReadFileHead(const QString& path, qint64 maxBytes, QByteArray& bytes) {
  bytes.clear();
  const int fd = ::open(NativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileHead::Missing : FileHead::Unreadable;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  char buffer[64 * 1024];
  while (ok && bytes.size() < maxBytes) {
    const auto wanted = static_cast<size_t>(std::min<qint64>(sizeof buffer, maxBytes - bytes.size()));
    const ssize_t n = ::read(fd, buffer, wanted);
    // A read cut short by a signal is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    ok = n > 0;
    if (ok) bytes.append(buffer, n);
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok ? FileHead::Read : FileHead::Unreadable;
}

}  // namespace pylondex::platform
