#include "platform/files/folder_argument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/files/native_path.h"
#include "platform/files/owned_descriptor.h"

namespace pylondex::platform {

int ResolveFolderArgument(const QString& given, QString& folder) {
  folder.clear();
  const QByteArray native = NativePath(given);
  if (native.isEmpty()) return ENOENT;
  if (native.contains('\0')) return EINVAL;
  char resolved[PATH_MAX];
  if (::realpath(native.constData(), resolved) == nullptr) return errno;
  // Never opened as anything but a folder: a FIFO named here must not hold the program up.
  const OwnedDescriptor opened(::open(resolved, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (!opened.IsValid()) return errno;
  struct stat info {};
  if (::fstat(opened.Get(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  // Names can be listed without the right to enter; then nothing in the folder can be looked at.
  if (::faccessat(opened.Get(), ".", R_OK | X_OK, AT_EACCESS) != 0) return errno;
  folder = DecodeFileName(resolved, static_cast<qsizetype>(std::strlen(resolved)));
  return 0;
}

}  // namespace pylondex::platform
