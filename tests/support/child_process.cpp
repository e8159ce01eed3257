/*
 * Runs test code in a forked child and carries its answer back over a pipe. The child may first
 * give up root for the nobody user, then runs the body, measures how far its peak resident memory
 * grew, writes that as a 16-byte space-padded number followed by the body's bytes, and leaves with
 * _exit. The parent reads until end of file or the deadline, kills the child on timeout, reaps it,
 * and accepts the output only after a clean exit. The permission helpers let a child running as
 * nobody reach and read a fixture folder without being able to write to it.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <cerrno>

namespace pylondex::testing {

namespace {

// Used as both user and group id of nobody when a child drops root and when folders are handed
// over to it.
constexpr uid_t kNobody = 65534;

// A line "Name:   1234 kB" of /proc/self/status, in KiB; 0 when missing.
qint64 StatusKiB(const char* name) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  // The colon is part of the key, so "VmRSS" cannot match a longer name that starts with the same
  // letters.
  const QByteArray key = QByteArray(name) + ':';
  for (const QByteArray& line : status.readAll().split('\n')) {
    // For "VmRSS:   1234 kB" the rest after the key trims to "1234 kB", whose first word gives
    // 1234.
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

// Loops over partial writes and stops quietly on an error or a zero write, leaving the reader with
// a shorter answer.
void WriteAll(int fd, const QByteArray& bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
    if (n <= 0) break;
    sent += n;
  }
}

// The child's answer on the pipe: its peak memory growth as 16 bytes of decimal digits, then the
// body's bytes. `seconds` <= 0: no time limit.
ChildOutcome RunChild(const std::function<QByteArray()>& body, bool dropRoot, int seconds) {
  ChildOutcome outcome;
  int channel[2];
  // O_CLOEXEC keeps both pipe ends out of any program the process later executes; on failure the
  // outcome is returned as constructed.
  if (::pipe2(channel, O_CLOEXEC) != 0) return outcome;
  const pid_t pid = ::fork();
  if (pid < 0) return outcome;
  if (pid == 0) {
    ::close(channel[0]);
    // Resident size is taken before dropping root and before the body, so growth is the peak
    // (VmHWM) minus this start, clamped at 0: start 5000 and peak 12000 give 7000.
    const qint64 startKiB = StatusKiB("VmRSS");
    QByteArray report;
    // Supplementary groups go first, then the group, then the user, because once the user is
    // nobody the process may no longer change its groups.
    if (dropRoot && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0))
      report = "could not become the user nobody";
    else
      report = body();
    const qint64 growth = std::max<qint64>(0, StatusKiB("VmHWM") - startKiB);
    // Growth 7000 is sent as "7000" padded with spaces to 16 bytes; _exit then ends the forked
    // copy without running exit handlers or static destructors.
    WriteAll(channel[1], QByteArray::number(growth).leftJustified(16, ' ') + report);
    ::_exit(0);
  }
  ::close(channel[1]);
  // The parent has closed its copy of the write end, so end of file arrives once the child's copy
  // is gone.
  QByteArray received;
  // seconds <= 0 gives a deadline that never expires, which poll receives as -1, waiting without
  // limit.
  const QDeadlineTimer deadline = seconds > 0 ? QDeadlineTimer(seconds * 1000LL) : QDeadlineTimer(QDeadlineTimer::Forever);
  char buffer[65536];
  for (;;) {
    pollfd wait{channel[0], POLLIN, 0};
    // The remaining time is clamped at 0, so a deadline already past makes poll return at once
    // with nothing ready.
    const int ready = ::poll(&wait, 1, deadline.isForever() ? -1 : static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
    if (ready < 0 && errno == EINTR) continue;
    // A poll timeout and any error other than an interrupt are both treated as a timeout and the
    // child is killed.
    if (ready <= 0) {
      outcome.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, n);
  }
  ::close(channel[0]);
  int status = 0;
  // Retried on EINTR so the child is always reaped and no zombie is left.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A crash, a nonzero exit, a timeout or fewer than 16 bytes all leave ended false and the output
  // empty.
  outcome.ended = !outcome.timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0 && received.size() >= 16;
  if (outcome.ended) {
    outcome.peakGrowthKiB = received.left(16).trimmed().toLongLong();
    outcome.output = received.mid(16);
  }
  return outcome;
}

// Runs without a time limit; any child failure is reported as a plain string in place of the
// body's answer.
QString RunInChild(const std::function<QString()>& body, bool dropRoot) {
  const ChildOutcome outcome = RunChild([&] { return body().toUtf8(); }, dropRoot, 0);
  if (!outcome.ended) return QStringLiteral("the child process failed");
  return QString::fromUtf8(outcome.output);
}

// Adds then removes bits from the current mode and keeps only permission bits: 0755 with S_IROTH
// added and S_IWUSR removed becomes 0555. Failures are ignored.
void ChangeMode(const QString& path, mode_t add, mode_t remove) {
  struct stat info {};
  const QByteArray native = path.toUtf8();
  if (::stat(native.constData(), &info) == 0) ::chmod(native.constData(), (info.st_mode | add) & ~remove & 07777);
}

// Entries below the folder are changed first and the folder itself last.
void ChangeTree(const QString& folder, mode_t add, mode_t remove) {
  QDirIterator files(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) ChangeMode(files.next(), add, remove);
  ChangeMode(folder, add, remove);
}

}  // namespace

// This public form never drops root.
QString RunInChild(const std::function<QString()>& body) { return RunInChild(body, false); }

// Never drops root; the child is killed after `seconds` when that is above 0.
ChildOutcome RunWatchedChild(int seconds, const std::function<QByteArray()>& body) {
  return RunChild(body, false, seconds);
}

// Without root nothing is changed and true is returned. lchown changes links themselves, not their
// targets, and give() runs before && so every entry is tried even after a failure.
bool GiveToChildUser(const QString& folder) {
  if (::geteuid() != 0) return true;
  const auto give = [](const QString& path) { return ::lchown(path.toUtf8().constData(), kNobody, kNobody) == 0; };
  bool given = give(folder);
  QDirIterator files(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) given = give(files.next()) && given;
  return given;
}

// Lets nobody search the temporary root, read the tree and reach it through each folder in
// between, with every write bit taken from the tree, then runs the body as nobody.
QString RunWithoutWriteRights(const QString& tempRoot, const QString& folder, const std::function<QString()>& body) {
  ChangeMode(tempRoot, S_IXOTH | S_IXGRP, 0);
  ChangeTree(folder, S_IROTH | S_IRGRP, S_IWUSR | S_IWGRP | S_IWOTH);
  // section(0, -2) drops the last path part: for tempRoot "/tmp/t" and folder "/tmp/t/a/b" it
  // visits "/tmp/t/a/b" and "/tmp/t/a", then stops at "/tmp/t".
  for (QString dir = folder; dir.size() > tempRoot.size() && dir.startsWith(tempRoot); dir = dir.section(QLatin1Char('/'), 0, -2))
    ChangeMode(dir, S_IXOTH | S_IXGRP | S_IROTH, 0);
  const QString report = RunInChild(body, true);
  // Only the owner's write bit is given back, which lets entries of the tree be changed or removed
  // afterwards.
  ChangeTree(folder, S_IWUSR, 0);
  return report;
}

}  // namespace pylondex::testing
