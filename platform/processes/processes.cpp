#include "platform/processes/processes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/files/native_path.h"

namespace pylondex::platform {

namespace {

// The kernel keeps at most this many bytes of a process's name.
constexpr qsizetype kCommLength = 15;
// Enough of a command line for an interpreter, its options and the script's path.
constexpr size_t kCommandLineBytes = 8192;

// At most `limit` bytes of a file of /proc; empty when it can't be read.
QByteArray ReadProcFile(const QString& path, size_t limit) {
  const int fd = ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  QByteArray bytes(static_cast<qsizetype>(limit), '\0');
  size_t filled = 0;
  while (filled < limit) {
    const ssize_t got = ::read(fd, bytes.data() + filled, limit - filled);
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  ::close(fd);
  bytes.truncate(static_cast<qsizetype>(filled));
  return bytes;
}

bool IsOneOf(const QString& name, const QStringList& names) { return names.contains(name, Qt::CaseInsensitive); }

// The executable's file name; a file replaced or removed since it was started keeps its name.
QString ExecutableName(const QString& processFolder) {
  QString target = QFile::symLinkTarget(processFolder + QStringLiteral("/exe"));
  static const QRegularExpression kDeletedMark(QStringLiteral(" \\(deleted\\)$"));
  target.remove(kDeletedMark);
  return QFileInfo(target).fileName();
}

// The process's program file is among `names` when the kernel's name for it is the start of one of
// them and an argument of its command line names that file: a program started under its own path
// has it first, a script started through its interpreter after the interpreter.
bool RunsNamedFile(const QString& processFolder, const QStringList& names) {
  const QStringList candidates = NamesForComm(ReadProcFile(processFolder + QStringLiteral("/comm"), 64), names);
  if (candidates.isEmpty()) return false;
  return CommandLineNamesFile(ReadProcFile(processFolder + QStringLiteral("/cmdline"), kCommandLineBytes), candidates);
}

// The kernel gives a process's folder the process's user (root for one that can't be looked into).
bool IsOwnProcess(const QString& processFolder) {
  struct stat info {};
  return ::stat(NativePath(processFolder).constData(), &info) == 0 && info.st_uid == ::geteuid();
}

}  // namespace

QStringList NamesForComm(const QByteArray& commBytes, const QStringList& names) {
  const QString comm = QString::fromUtf8(commBytes).trimmed();
  QStringList candidates;
  if (comm.isEmpty()) return candidates;
  for (const QString& name : names) {
    if (name.left(kCommLength).compare(comm, Qt::CaseInsensitive) == 0) candidates.append(name);
  }
  return candidates;
}

bool CommandLineNamesFile(const QByteArray& commandLine, const QStringList& names) {
  for (const QByteArray& argument : commandLine.split('\0')) {
    if (argument.isEmpty()) continue;
    const QString fileName = QString::fromUtf8(argument).section(QLatin1Char('/'), -1);
    if (IsOneOf(fileName, names)) return true;
  }
  return false;
}

bool IsProgramRunning(const QStringList& names) {
  const QString procRoot = QStringLiteral("/proc");
  const QStringList processes = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& process : processes) {
    bool isNumber = false;
    process.toUInt(&isNumber);
    if (!isNumber) continue;
    const QString folder = procRoot + QLatin1Char('/') + process;
    if (!IsOwnProcess(folder)) continue;
    if (IsOneOf(ExecutableName(folder), names) || RunsNamedFile(folder, names)) return true;
  }
  return false;
}

}  // namespace pylondex::platform
