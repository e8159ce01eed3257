/*
 * Writes, reads and checks files through raw POSIX calls on each path's native bytes.
 */
#include "tests/support/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include "platform/files/native_path.h"

namespace pylondex::testing {

bool WriteBytes(const QString& path, const QByteArray& content) {
  // The parent folder is everything before the last '/'; mkpath's result is not checked, so a
  // failure shows up as the open failing.
  QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
  const int fd = ::open(platform::NativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  // One write call: success needs every byte written at once and the close succeeding too.
  const bool written = ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size();
  return ::close(fd) == 0 && written;
}

QByteArray ReadBytes(const QString& path) {
  const int fd = ::open(platform::NativePath(path).constData(), O_RDONLY);
  if (fd < 0) return {};
  // Starts non-null, so an empty file gives an empty array, while a failed open or read gives a
  // null one.
  QByteArray content("");
  char block[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, block, sizeof block)) > 0) content.append(block, got);
  ::close(fd);
  return got < 0 ? QByteArray() : content;
}

bool PathExists(const QString& path) {
  struct stat info {};
  return ::lstat(platform::NativePath(path).constData(), &info) == 0;
}

}  // namespace pylondex::testing
