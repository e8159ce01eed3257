/*
 * Tells whether a program can be found without running it. A name with a "/" is resolved against
 * the working folder and checked alone; a bare name is tried in each folder of the search path in
 * order, and the first executable that is not a folder ends the search.
 */
#include "platform/processes/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>

#include "platform/files/native_path.h"

namespace pylondex::platform {

namespace {

bool IsExecutableFile(const QString& path) {
  const QByteArray native = NativePath(path);
  struct stat info {};
  // access with X_OK also passes a searchable folder, so stat must rule folders out; a path that
  // stat can't read answers false.
  return ::access(native.constData(), X_OK) == 0 && ::stat(native.constData(), &info) == 0 && !S_ISDIR(info.st_mode);
}

QString InFolder(const QString& folder, const QString& name) {
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString FromWorkingFolder(const QString& path, const QString& workingFolder) {
  return path.startsWith(QLatin1Char('/')) ? path : InFolder(workingFolder, path);
}

}  // namespace

bool SessionFindsProgram(const QString& program, const QString& searchPath, const QString& workingFolder) {
  if (program.isEmpty()) return false;
  if (program.contains(QLatin1Char('/'))) return IsExecutableFile(FromWorkingFolder(program, workingFolder));
  for (const QString& folder : searchPath.split(QLatin1Char(':'))) {
    // An empty entry, as in "/bin::/usr/bin" or a leading ":", stands for the working folder.
    const QString where = folder.isEmpty() ? workingFolder : FromWorkingFolder(folder, workingFolder);
    if (IsExecutableFile(InFolder(where, program))) return true;
  }
  return false;
}

}  // namespace pylondex::platform
