// The running program at rest: starts the program itself (with an empty mount table and a home of
// its own), lets it settle, then measures its processor time over 10 seconds and its resident
// memory. Runs on the display it is given, else on the offscreen platform.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include "tests/support/fixture_drive.h"
#include "tests/support/temp_home.h"

namespace {

constexpr int kSettleMs = 2000;
constexpr int kMeasureMs = 10000;

// Processor time of all the process's threads, in seconds, to the nanosecond (the scheduler's own
// count; the tick counts of /proc/pid/stat are too coarse for an idle program).
double ProcessorSeconds(qint64 pid) {
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  if (!tasks.exists()) return -1;
  double nanoseconds = 0;
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
    if (schedstat.open(QIODevice::ReadOnly)) nanoseconds += schedstat.readAll().split(' ').value(0).toDouble();
  }
  return nanoseconds / 1e9;
}

// Threads the process runs.
int Threads(qint64 pid) {
  return static_cast<int>(QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A "Vm..." line of /proc/pid/status, in kB.
long StatusKilobytes(qint64 pid, const QByteArray& key) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key + ':')) return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  pylondex::testing::FixtureSystem system;
  pylondex::testing::TempHome home;
  QTemporaryDir runtime;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  if (!environment.contains(QStringLiteral("DISPLAY")) && !environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(PYLONDEX_EXECUTABLE), {});
  if (!program.waitForStarted()) {
    std::fprintf(stderr, "the program did not start\n");
    return 1;
  }
  const qint64 pid = program.processId();
  QThread::msleep(kSettleMs);
  const double before = ProcessorSeconds(pid);
  QThread::msleep(kMeasureMs);
  const double after = ProcessorSeconds(pid);
  const long resident = StatusKilobytes(pid, "VmRSS");
  const long peak = StatusKilobytes(pid, "VmHWM");
  const int threads = Threads(pid);
  const bool running = program.state() == QProcess::Running;
  program.terminate();
  program.waitForFinished(5000);
  if (!running || before < 0 || after < 0) {
    std::fprintf(stderr, "the program ended early: %s\n", program.readAllStandardError().constData());
    return 1;
  }
  std::printf("idle (%s): processor %.3f %% over %d s (target < 0.5 %%); resident %.1f MB, peak %.1f MB "
              "(target < 80 MB); %d threads\n",
              qPrintable(platform), 100.0 * (after - before) / (kMeasureMs / 1000.0), kMeasureMs / 1000,
              static_cast<double>(resident) / 1024.0, static_cast<double>(peak) / 1024.0, threads);
  return 0;
}
