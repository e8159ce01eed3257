#include "tests/support/child_process.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDirIterator>

namespace pylondex::testing {

namespace {

constexpr uid_t kNobody = 65534;

QString RunInChild(const std::function<QString()>& body, bool dropRoot) {
  int channel[2];
  if (::pipe(channel) != 0) return QStringLiteral("no pipe");
  const pid_t pid = ::fork();
  if (pid < 0) return QStringLiteral("no fork");
  if (pid == 0) {
    ::close(channel[0]);
    QString report;
    if (dropRoot && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0))
      report = QStringLiteral("could not become the user nobody");
    else
      report = body();
    const QByteArray bytes = report.toUtf8();
    qsizetype sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::write(channel[1], bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
      if (n <= 0) break;
      sent += n;
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  QByteArray received;
  char buffer[4096];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return QStringLiteral("the child process failed");
  return QString::fromUtf8(received);
}

void ChangeMode(const QString& path, mode_t add, mode_t remove) {
  struct stat info {};
  const QByteArray native = path.toUtf8();
  if (::stat(native.constData(), &info) == 0) ::chmod(native.constData(), (info.st_mode | add) & ~remove & 07777);
}

void ChangeTree(const QString& folder, mode_t add, mode_t remove) {
  QDirIterator files(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) ChangeMode(files.next(), add, remove);
  ChangeMode(folder, add, remove);
}

}  // namespace

QString RunInChild(const std::function<QString()>& body) { return RunInChild(body, false); }

bool GiveToChildUser(const QString& folder) {
  if (::geteuid() != 0) return true;
  const auto give = [](const QString& path) { return ::lchown(path.toUtf8().constData(), kNobody, kNobody) == 0; };
  bool given = give(folder);
  QDirIterator files(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) given = give(files.next()) && given;
  return given;
}

QString RunWithoutWriteRights(const QString& tempRoot, const QString& folder, const std::function<QString()>& body) {
  ChangeMode(tempRoot, S_IXOTH | S_IXGRP, 0);
  ChangeTree(folder, S_IROTH | S_IRGRP, S_IWUSR | S_IWGRP | S_IWOTH);
  for (QString dir = folder; dir.size() > tempRoot.size() && dir.startsWith(tempRoot); dir = dir.section(QLatin1Char('/'), 0, -2))
    ChangeMode(dir, S_IXOTH | S_IXGRP | S_IROTH, 0);
  const QString report = RunInChild(body, true);
  ChangeTree(folder, S_IWUSR, 0);
  return report;
}

}  // namespace pylondex::testing
