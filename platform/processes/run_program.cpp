#include "platform/processes/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/test_seams.h"

extern char** environ;

namespace pylondex::platform {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);
// The folders system tools are run from in the package's build, and the PATH of its runs as root.
constexpr const char* kSystemPath = "/usr/sbin:/usr/bin:/sbin:/bin";

enum class Wait { Ended, Lost, Running };

// Waits for the child without blocking past the deadline. Lost: its end can't be learnt.
Wait WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
  for (;;) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return Wait::Ended;
    if (ended < 0 && errno != EINTR) return Wait::Lost;
    if (std::chrono::steady_clock::now() >= deadline) return Wait::Running;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Owned by root or by this user, writable by nobody else, and a folder or a regular file as asked.
bool OnlyOwnersCanChange(const QString& path, bool folder) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
  if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) return false;
  if (info.st_uid != 0 && info.st_uid != ::geteuid()) return false;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The first of `folders` that holds `name` as FindProgramOnPath wants it.
QString FindProgramIn(const QString& name, const QString& folders) {
  if (name.isEmpty() || name.contains(QLatin1Char('/'))) return {};
  for (const QString& folder : folders.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (!folder.startsWith(QLatin1Char('/'))) continue;  // never the working folder
    const QString found = folder + QLatin1Char('/') + name;
    // A link is judged by the file it leads to and by both folders.
    const QString target = QFileInfo(found).canonicalFilePath();
    if (target.isEmpty() || !OnlyOwnersCanChange(folder, true) || !OnlyOwnersCanChange(target, false) ||
        !OnlyOwnersCanChange(QFileInfo(target).path(), true))
      continue;
    if (::access(QFile::encodeName(target).constData(), X_OK) == 0) return found;
  }
  return {};
}

// Starts `program` with `arguments`, its input from /dev/null and, when `quiet`, its output thrown
// away. The child's id, or -1.
pid_t Spawn(const QString& program, const QStringList& arguments, bool quiet) {
  std::vector<QByteArray> texts;
  texts.reserve(static_cast<size_t>(arguments.size()) + 1);
  texts.push_back(QFile::encodeName(program));
  for (const QString& argument : arguments) texts.push_back(argument.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (quiet) {
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

}  // namespace

QString FindProgramOnPath(const QString& name) {
  // Without PATH (a program started with an empty environment), the system's own folders.
  const QString path = qEnvironmentVariable("PATH");
  return FindProgramIn(name, path.isEmpty() ? QString::fromLatin1(kSystemPath) : path);
}

QString FindSystemProgram(const QString& name) {
  if constexpr (kTestSeams) {
    return FindProgramOnPath(name);
  } else {
    return FindProgramIn(name, QString::fromLatin1(kSystemPath));
  }
}

void KeepSystemPathForRoot() {
  if constexpr (!kTestSeams) {
    if (::geteuid() == 0) ::setenv("PATH", kSystemPath, 1);
  }
}

bool RunProgram(const QString& program, const QStringList& arguments, int timeoutMs) {
  const pid_t pid = Spawn(program, arguments, true);
  if (pid < 0) return false;

  int status = 0;
  switch (WaitUntil(pid, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), status)) {
    case Wait::Ended:
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    case Wait::Running:
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    case Wait::Lost:
      break;
  }
  return false;
}

qint64 StartProgram(const QString& program) { return Spawn(program, {}, false); }

std::optional<bool> StartedProgramEnded(qint64 id) {
  int status = 0;
  pid_t ended = 0;
  do {
    ended = ::waitpid(static_cast<pid_t>(id), &status, WNOHANG);
  } while (ended < 0 && errno == EINTR);
  if (ended == 0) return std::nullopt;
  // A process that can't be waited for any more (not ours, or gone) has ended without a report.
  if (ended < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pylondex::platform
