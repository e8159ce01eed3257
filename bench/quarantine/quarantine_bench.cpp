// Quarantining a large file against `cp` of the same file, and the memory it takes.
// Usage: quarantine_bench [folder] [MiB]   (default: the temporary folder, 256 MiB)
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "detect/delete_threat.h"
#include "quarantine/store.h"

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// ru_maxrss is the process's highest resident size so far, in KiB on Linux, so it never goes down
// between calls.
long PeakRssKiB() {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Writes `mebibytes` blocks of 1 MiB of pseudo-random bytes. The state carries over between
// blocks, so no two blocks repeat. Answers false if the open, any write or the final flush fails.
bool WriteContent(const QString& path, qint64 mebibytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray block(kMiB, '\0');
  quint32 state = 2463534242u;
  for (qint64 i = 0; i < mebibytes; ++i) {
    for (char& c : block) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      // Each byte keeps the low 8 bits of the state.
      c = static_cast<char>(state);
    }
    if (file.write(block) != block.size()) return false;
  }
  return file.flush();
}

double Seconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

// QProcess::execute answers the exit code. With `sync`, the copy's data is also flushed to disk,
// so the time covers that too.
bool RunCp(const QString& from, const QString& to, bool sync) {
  if (QProcess::execute(QStringLiteral("cp"), {from, to}) != 0) return false;
  return !sync || QProcess::execute(QStringLiteral("sync"), {to}) == 0;
}

// Quarantines a file of `mebibytes` and restores it; prints the figures. False on any failure.
bool Measure(const QString& folder, qint64 mebibytes) {
  const QString threat = folder + QStringLiteral("/drive/threat.exe");
  QDir().mkpath(folder + QStringLiteral("/drive"));
  if (!WriteContent(threat, mebibytes)) return false;
  const double size = static_cast<double>(mebibytes);

  QElapsedTimer timer;
  timer.start();
  // cp.copy is kept until the end, because the restored file is compared against it.
  if (!RunCp(threat, folder + QStringLiteral("/cp.copy"), false)) return false;
  const double cpSeconds = Seconds(timer);
  timer.restart();
  if (!RunCp(threat, folder + QStringLiteral("/cp-sync.copy"), true)) return false;
  const double cpSyncSeconds = Seconds(timer);

  timer.restart();
  // Quarantine only counts as done if DeleteThreat succeeds and the file is gone from its place.
  if (!pylondex::DeleteThreat(threat, {folder + QStringLiteral("/drive")}) || QFile::exists(threat)) return false;
  const double quarantineSeconds = Seconds(timer);

  QString quarantineFolder;
  pylondex::GetQuarantineFolder(quarantineFolder);
  const QString qua = quarantineFolder + QStringLiteral("threat.exe.qua");
  // The expected size is twice the content, plus 36, plus two bytes per UTF-16 unit of the
  // threat's path. For 16 MiB and a 50-character path that is 33,554,432 + 36 + 100 = 33,554,568
  // bytes.
  if (QFileInfo(qua).size() != 2 * mebibytes * kMiB + 36 + 2 * threat.size()) return false;
  timer.restart();
  // The file must come back to its original path. cmp, which exits 0 only for identical files,
  // then checks its bytes against the cp copy.
  if (pylondex::RestoreQuarantinedFile(qua) != pylondex::restore::kToOrigin) return false;
  const double restoreSeconds = Seconds(timer);
  if (QProcess::execute(QStringLiteral("cmp"), {threat, folder + QStringLiteral("/cp.copy")}) != 0) return false;

  std::printf("%lld MiB file\n", static_cast<long long>(mebibytes));
  std::printf("  cp                      %8.1f MiB/s\n", size / cpSeconds);
  std::printf("  cp + sync of the copy   %8.1f MiB/s\n", size / cpSyncSeconds);
  std::printf("  DeleteThreat            %8.1f MiB/s  (writes 2x the bytes, fsync included)\n", size / quarantineSeconds);
  std::printf("  RestoreQuarantinedFile  %8.1f MiB/s  (fsync included)\n", size / restoreSeconds);
  // This divides cp's time by the quarantine's time. A value of 0.5 means quarantining took twice
  // as long as cp.
  std::printf("  QuarantineFile / cp     %8.2f  (target >= 0.5)\n", cpSeconds / quarantineSeconds);
  std::printf("  QuarantineFile / cp + sync %5.2f\n", cpSyncSeconds / quarantineSeconds);
  std::printf("  peak RSS so far         %8ld KiB\n", PeakRssKiB());

  // Removes this size's files so the next call can reuse the same names.
  for (const QString& name : {QStringLiteral("/cp.copy"), QStringLiteral("/cp-sync.copy")}) QFile::remove(folder + name);
  QFile::remove(threat);
  QFile::remove(qua);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  // With no folder argument, QTemporaryDir uses the system's temporary folder. The folder is
  // removed when `dir` goes out of scope.
  QTemporaryDir dir(args.size() > 1 ? args[1] + QStringLiteral("/quarantine-bench-XXXXXX") : QString());
  // toLongLong answers 0 for text that isn't a number, so the check below turns a bad size into
  // the usage message and exit code 2.
  const qint64 mebibytes = args.size() > 2 ? args[2].toLongLong() : 256;
  if (!dir.isValid() || mebibytes <= 0) {
    std::fprintf(stderr, "usage: quarantine_bench [folder] [MiB]\n");
    return 2;
  }
  // The quarantine folder goes into the same file system as the file and the copies of cp.
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/data")));
  // A baseline taken before any file is written.
  std::printf("peak RSS at start       %8ld KiB\n", PeakRssKiB());
  // A small file first: the peak RSS after it and after the large one must be about the same.
  for (const qint64 size : {qint64(16), mebibytes}) {
    // The first failing step stops the run with exit code 1.
    if (!Measure(dir.path(), size)) {
      std::fprintf(stderr, "quarantine_bench: a step failed\n");
      return 1;
    }
  }
  return 0;
}
