// MD5 throughput over one 256 MiB buffer, against md5sum of the same bytes in the same run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <vector>

#include "protect/md5.h"

namespace {

constexpr std::size_t kSize = std::size_t{256} << 20;
// The best round is the one with the smallest elapsed time.
constexpr int kRounds = 3;  // the best of these counts, so a busy machine disturbs less

// For example, 256 MiB hashed in 500,000,000 ns gives 256 / 0.5 = 512 MiB/s.
double MibPerSecond(qint64 nanoseconds) {
  return static_cast<double>(kSize) / (1024.0 * 1024.0) / (static_cast<double>(nanoseconds) / 1e9);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<unsigned char> data(kSize);
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;  // xorshift: bytes that nothing compresses or predicts
  for (unsigned char& byte : data) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    // Each byte takes bits 32 to 39 of the state after the shift steps.
    byte = static_cast<unsigned char>(seed >> 32);
  }

  QString ours;
  // -1 means no round has been timed yet, so the first round is always recorded.
  qint64 oursBest = -1;
  for (int round = 0; round < kRounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    pylondex::Md5Digest md5;
    md5.Start();
    // The whole buffer goes through a single Update call, and the hex conversion below is inside
    // the timed span too.
    md5.Update(data.data(), data.size());
    md5.Finish();
    ours = md5.HexDigest();
    const qint64 elapsed = timer.nsecsElapsed();
    if (oursBest < 0 || elapsed < oursBest) oursBest = elapsed;
  }

  // md5sum hashes a file, so the same bytes are written out. The flush makes them visible to the
  // child before it reads.
  QTemporaryFile file;
  if (!file.open() || file.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(kSize)) !=
                          static_cast<qint64>(kSize) || !file.flush()) {
    std::fprintf(stderr, "md5_bench: can't write the temporary file\n");
    return 1;
  }
  QString theirs;
  qint64 theirsBest = -1;
  for (int round = 0; round < kRounds; ++round) {
    QProcess md5sum;
    QElapsedTimer timer;
    // The timer also covers starting and ending the child process.
    timer.start();
    md5sum.start(QStringLiteral("md5sum"), {file.fileName()});
    if (!md5sum.waitForFinished(-1) || md5sum.exitCode() != 0) {
      std::fprintf(stderr, "md5_bench: md5sum failed\n");
      return 1;
    }
    const qint64 elapsed = timer.nsecsElapsed();
    // md5sum prints the digest, then spaces and the file name, so the text before the first space
    // is the digest.
    theirs = QString::fromLatin1(md5sum.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
    if (theirsBest < 0 || elapsed < theirsBest) theirsBest = elapsed;
  }
  // If the two digests disagree, the program exits with 1 before printing any rate.
  if (ours != theirs) {
    std::fprintf(stderr, "md5_bench: digests differ: %s against md5sum's %s\n", qPrintable(ours), qPrintable(theirs));
    return 1;
  }

  const double oursRate = MibPerSecond(oursBest);
  const double theirsRate = MibPerSecond(theirsBest);
  std::printf("md5_bench: 256 MiB, best of %d\n", kRounds);
  std::printf("  Md5Digest  %8.1f MiB/s\n", oursRate);
  std::printf("  md5sum     %8.1f MiB/s (child process, file in the page cache)\n", theirsRate);
  // A ratio above 1 means Md5Digest is faster than md5sum.
  std::printf("  ratio      %8.2f (target at least 0.80)\n", oursRate / theirsRate);
  return 0;
}
