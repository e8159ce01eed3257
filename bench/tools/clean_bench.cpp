// The disk clean over a large fixture: 20,000 Firefox entries and 5,000 Chromium entries of three
// files each, named and deleted one at a time, then a trash of 10,000 files in 100 folders emptied.
// Prints the median of three rounds; only the clean is timed, not the filling.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/timing.h"
#include "tests/support/browser_cache_fixture.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/temp_home.h"
#include "tools/browser_caches.h"
#include "tools/trash.h"

namespace {

// 20,000 Firefox entry files plus 5,000 Chromium entries written as three files each, and 100 ×
// 100 = 10,000 trashed files.
constexpr int kFirefoxEntries = 20000;
constexpr int kChromiumEntries = 5000;
constexpr int kTrashFolders = 100;
constexpr int kFilesPerFolder = 100;
// With three rounds, Median picks the middle time: index 3 / 2 = 1 after sorting.
constexpr int kRounds = 3;

using namespace pylondex;

// Answers false at the first file that can't be written; main then stops before anything is timed.
bool Fill(const testing::TempHome& home) {
  const QString firefox = testing::FirefoxEntriesFolder(home.CacheHome(), QStringLiteral("bench.default"));
  const QString chromium = testing::ChromiumCacheFolder(home.CacheHome(), QStringLiteral("chromium"), QStringLiteral("Default"));
  testing::FirefoxEntry firefoxEntry;
  firefoxEntry.content = QByteArray(4096, 'c');
  for (int i = 0; i < kFirefoxEntries; ++i) {
    firefoxEntry.key = QStringLiteral("a,:https://site%1.example/page.html").arg(i).toUtf8();
    // Each entry is named by its index as 40 zero-padded hex digits, e.g. 255 gives 37 zeros and
    // "0ff", and its key differs by that index.
    if (!testing::WriteFile(firefox + QStringLiteral("/%1").arg(i, 40, 16, QLatin1Char('0')), testing::FirefoxEntryBytes(firefoxEntry))) return false;
  }
  testing::ChromiumEntry chromiumEntry;
  chromiumEntry.content = QByteArray(4096, 'c');
  for (int i = 0; i < kChromiumEntries; ++i) {
    chromiumEntry.key = QStringLiteral("1/0/_dk_https://a.example https://a.example https://a.example/%1.js").arg(i).toUtf8();
    const QByteArray bytes = testing::ChromiumEntryBytes(chromiumEntry);
    // The three stream files share one name and one content and make one entry: the expected count
    // adds 5,000, not 15,000.
    for (const char* stream : {"_0", "_1", "_s"}) {
      if (!testing::WriteFile(chromium + QStringLiteral("/%1").arg(i, 16, 16, QLatin1Char('0')) + QLatin1String(stream), bytes)) return false;
    }
  }
  const QString trash = home.DataHome() + QStringLiteral("/Trash");
  for (int folder = 0; folder < kTrashFolders; ++folder) {
    for (int file = 0; file < kFilesPerFolder; ++file) {
      if (!testing::WriteFile(trash + QStringLiteral("/files/folder%1/file%2").arg(folder).arg(file), "trashed")) return false;
    }
    // One info file per top folder, so the trash holds 100 items of 100 files each.
    if (!testing::WriteFile(trash + QStringLiteral("/info/folder%1.trashinfo").arg(folder), "[Trash Info]\n")) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<double> cacheTimes;
  std::vector<double> trashTimes;
  for (int round = 0; round < kRounds; ++round) {
    // A fresh home and fixture each round, so every round cleans a full fixture; the filling stays
    // outside both timed spans.
    testing::TempHome home;
    testing::FixtureSystem system;  // no volumes: the home trash only
    if (!Fill(home)) {
      std::fprintf(stderr, "clean_bench: can't write the fixture\n");
      return 1;
    }
    int entries = 0;
    auto start = std::chrono::steady_clock::now();
    // Counts every entry the clean names, to be checked against the fixture below.
    DeleteBrowserCacheEntries([&](const QString&) {
      ++entries;
      return true;
    });
    cacheTimes.push_back(bench::Milliseconds(std::chrono::steady_clock::now() - start));
    // Must be 20,000 + 5,000 = 25,000.
    if (entries != kFirefoxEntries + kChromiumEntries) {
      std::fprintf(stderr, "clean_bench: %d entries named, %d expected\n", entries, kFirefoxEntries + kChromiumEntries);
      return 1;
    }
    start = std::chrono::steady_clock::now();
    const QStringList emptied = EmptyTrash();
    trashTimes.push_back(bench::Milliseconds(std::chrono::steady_clock::now() - start));
    // Without volumes only the home trash exists, so exactly one emptied trash is expected.
    if (emptied.size() != 1) {
      std::fprintf(stderr, "clean_bench: the trash was not emptied\n");
      return 1;
    }
  }
  const double cache = bench::Median(cacheTimes);
  // Throughput from the median: 25,000 entries in 500 ms gives 25,000 / 0.5 = 50,000 entries/s.
  std::printf("cache entries: %d in %.0f ms (%.0f entries/s)\n", kFirefoxEntries + kChromiumEntries, cache,
              (kFirefoxEntries + kChromiumEntries) / (cache / 1000.0));
  std::printf("trash: %d files in %d folders emptied in %.0f ms\n", kTrashFolders * kFilesPerFolder, kTrashFolders,
              bench::Median(trashTimes));
  return 0;
}
