// Examining a drive root of 10,000 entries (1 % hidden threats, an autorun.inf naming 6 targets)
// against a plain listing of the same folder, in the same run. Prints both times and their ratio,
// and the same for the processor time that each took (every thread of the process counted), which
// a machine busy with other work changes less than the time on the clock.
// Argument: one visible program or shortcut every N ordinary entries (default 50).
#include <dirent.h>
#include <time.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/timing.h"
#include "detect/autorun.h"
#include "detect/examination.h"
#include "platform/files/native_path.h"
#include "tests/support/fixture_drive.h"

using namespace pylondex;
using bench::Median;
using bench::Milliseconds;

namespace {

constexpr int kEntries = 10000;
constexpr int kHiddenThreats = kEntries / 100;
constexpr int kRounds = 31;

// The rest of the root: documents, pictures and music, with visible programs and shortcuts among
// them (every kPrograms-th entry), which cost an attribute read each.
const char* const kOrdinary[] = {"IMG_%05d.JPG", "report %d.docx", "song-%d.mp3", "notes_%d.txt", "scan%d.pdf",
                                 "video %d.mp4", "sheet%d.xlsx", "data_%d.csv"};
const char* const kPrograms[] = {"Setup_%d.exe", "shortcut %d.lnk"};
const char* const kThreats[] = {"%d.exe", "x%d.vbs", "run%d.bat", "w%d.scr", "a%d.cmd"};

// What any program pays to see the folder at all: getdents through readdir, nothing else.
size_t PlainListing(const QByteArray& root) {
  size_t count = 0;
  DIR* dir = ::opendir(root.constData());
  while (dir && ::readdir(dir)) ++count;
  if (dir) ::closedir(dir);
  return count;
}

// Processor time of every thread of this process, in milliseconds.
double ProcessorMs() {
  timespec now {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::FixtureSystem system;
  const QString root = system.AddVolume(QStringLiteral("BENCH"));

  int made = 0;
  for (int i = 0; i < kHiddenThreats; ++i, ++made) {
    const QString path = root + QLatin1Char('/') + QString::asprintf(kThreats[i % 5], i);
    testing::WriteFile(path, "MZ");
    testing::SetHidden(path);
  }
  const int programEvery = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  int programs = 0;
  for (int i = 0; made < kEntries - 7; ++i, ++made) {
    const bool program = i % programEvery == 0;
    programs += program ? 1 : 0;
    const char* pattern = program ? kPrograms[i / programEvery % 2] : kOrdinary[i % 8];
    testing::WriteFile(root + QLatin1Char('/') + QString::asprintf(pattern, i), "data");
  }
  for (int i = 0; i < 6; ++i, ++made) testing::WriteFile(root + QStringLiteral("/tool%1.exe").arg(i), "MZ");
  const QByteArray autorun =
      "[AutoRun]\nopen=tool0.exe\nshellexecute=tool1.exe /q\nshell=go\nshell\\go\\command=tool2.exe\n"
      "shell\\open\\command=tool3.exe\nshell\\explore\\command=tool4.exe\nshell\\autoplay\\command=tool5.exe\n";
  const QString autorunPath = root + QStringLiteral("/autorun.inf");
  testing::WriteFile(autorunPath, autorun);
  ++made;

  const QString letters(system.LetterOf(root));
  const QByteArray nativeRoot = platform::NativePath(root);
  std::vector<double> examine;
  std::vector<double> listing;
  std::vector<double> examineCpu;
  std::vector<double> listingCpu;
  size_t threatCount = 0;
  size_t entryCount = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Each round sees a fresh stick: the autorun file under its own name.
    QFile::remove(autorunPath + kRenameSuffix.toString());
    testing::WriteFile(autorunPath, autorun);

    double cpu = ProcessorMs();
    auto start = std::chrono::steady_clock::now();
    entryCount = PlainListing(nativeRoot);
    listing.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
    listingCpu.push_back(ProcessorMs() - cpu);

    QStringList threats;
    cpu = ProcessorMs();
    start = std::chrono::steady_clock::now();
    ExamineDrives(system.Drives(), threats, kRenameSuffix.toString(), letters);
    examine.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
    examineCpu.push_back(ProcessorMs() - cpu);
    threatCount = static_cast<size_t>(threats.size());
  }

  const double examineMs = Median(examine);
  const double listingMs = Median(listing);
  std::printf("examine_drives: %zu entries in the root (%d hidden threats, %d visible programs and shortcuts), "
              "%zu threats found (expected %d)\n",
              entryCount - 2, kHiddenThreats, programs + 6, threatCount, 1 + kHiddenThreats + 6);
  std::printf("examine_drives: ExamineDrives %.3f ms, plain listing %.3f ms (median of %d rounds)\n", examineMs,
              listingMs, kRounds);
  std::printf("examine_drives: ratio %.2f (target: at most 1.2)\n", examineMs / listingMs);
  std::printf("examine_drives: processor time %.3f ms against %.3f ms, ratio %.2f\n", Median(examineCpu),
              Median(listingCpu), Median(examineCpu) / Median(listingCpu));
  return threatCount == static_cast<size_t>(1 + kHiddenThreats + 6) ? 0 : 1;
}
