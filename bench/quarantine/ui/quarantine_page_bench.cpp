// The quarantine page's refresh over a folder of 10,000 quarantine files (each 4 KiB of content, of
// which only the header is read), against `ls -l` over the same folder:
//  - the listing alone (ListQuarantineFiles);
//  - the page's refresh, from the call to the last row in the list and the buttons usable again;
//  - `ls -l`, its output thrown away.
// The folder is read once before the rounds, so every figure is taken with a warm cache.
// Usage: quarantine_page_bench [folder]   (default: the temporary folder)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "admin/local_changes.h"
#include "bench/timing.h"
#include "platform/drives/drive_table.h"
#include "platform/drives/usb_drives.h"
#include "platform/processes/worker_threads.h"
#include "platform/seams.h"
#include "platform/ui/ui_thread.h"
#include "quarantine/quarantine_format.h"
#include "quarantine/quarantine_list.h"
#include "quarantine/store.h"
#include "quarantine/ui/quarantine_page.h"

using namespace pylondex;
using Clock = std::chrono::steady_clock;

namespace {

// Each round lists, refreshes and runs ls over all 10,000 files, so every count is checked against
// this number.
constexpr int kFiles = 10000;
constexpr int kRounds = 10;
constexpr qint64 kContentBytes = 4096;

// The body is encoded once into a buffer of twice the content size and written after each file's
// own header. The folder and name are joined directly, so the folder from GetQuarantineFolder must
// already end in a separator.
bool FillQuarantine(const QString& folder) {
  const QByteArray content(kContentBytes, 'M');
  QByteArray body(2 * kContentBytes, '\0');
  EncodeQuarantineBody(content.constData(), content.size(), body.data());
  for (int i = 0; i < kFiles; ++i) {
    // Pads the number to five digits, so 42 gives "program00042.exe".
    const QString name = QStringLiteral("program%1.exe").arg(i, 5, 10, QLatin1Char('0'));
    QFile file(folder + name + QStringLiteral(".qua"));
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Each header records an original path on a stick, with this file's name.
    const QByteArray header = QuarantineHeader(QStringLiteral("/media/user/STICK/folder/") + name);
    if (file.write(header) != header.size() || file.write(body) != body.size()) return false;
  }
  return true;
}

struct Figures {
  std::vector<double> values;
  void Print(const char* what) const {
    double slowest = 0;
    // Starting at 0 works because elapsed times are never negative.
    for (const double value : values) slowest = std::max(slowest, value);
    std::printf("  %-34s median %8.1f ms   slowest %8.1f ms\n", what, bench::Median(values), slowest);
  }
};

// The callback counts each entry it is handed and answers true. The result lets callers check that
// no file was lost.
int ListAlone(const QString& folder) {
  int count = 0;
  ListQuarantineFiles(folder, [&](QuarantineEntry&&) { return ++count > 0; });
  return count;
}

// Output goes to the null device so that writing it doesn't count. Answers false on a timeout
// after 60 s, on a crash or on a nonzero exit.
bool RunLs(const QString& folder) {
  QProcess ls;
  ls.setStandardOutputFile(QProcess::nullDevice());
  ls.start(QStringLiteral("ls"), {QStringLiteral("-l"), folder});
  return ls.waitForFinished(60000) && ls.exitStatus() == QProcess::NormalExit && ls.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  QTemporaryDir dir(args.size() > 1 ? args[1] + QStringLiteral("/quarantine-page-bench-XXXXXX") : QString());
  if (!dir.isValid()) return std::fprintf(stderr, "usage: quarantine_page_bench [folder]\n"), 2;
  // This must be set before GetQuarantineFolder so that the quarantine folder lands inside the
  // temporary folder.
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/data")));
  QString folder;
  if (!GetQuarantineFolder(folder) || !FillQuarantine(folder)) return std::fprintf(stderr, "can't fill the quarantine\n"), 1;
  // This first listing and ls warm the cache and check the count before any round is timed.
  if (ListAlone(folder) != kFiles || !RunLs(folder)) return std::fprintf(stderr, "the first reading failed\n"), 1;

  Figures alone;
  Figures page;
  Figures ls;
  {
    UiHandOverScope handOver;
    WorkerThreads workers;
    LocalChanges changes;
    platform::DriveTable drives(platform::MountInfoPath(), platform::SysfsRoot());
    UsbDriveList usbDrives(drives);
    // The page is declared after the objects it is given, so it is destroyed before them when the
    // block ends.
    auto quarantinePage =
        std::make_unique<CQuarantineChildDlg>(PageServices{workers, [](bool) {}, changes, usbDrives}, nullptr);
    // The page is shown, so each refresh fills a visible list.
    quarantinePage->resize(700, 420);
    quarantinePage->show();
    for (int round = 0; round < kRounds; ++round) {
      // Each round times the three readings in the same order.
      Clock::time_point start = Clock::now();
      if (ListAlone(folder) != kFiles) return std::fprintf(stderr, "round %d: listing lost files\n", round), 1;
      alone.values.push_back(bench::Milliseconds(Clock::now() - start));

      start = Clock::now();
      // The refresh finishes later, so events are pumped in 1 ms slices until Idle answers true.
      // The timing covers that whole wait.
      quarantinePage->RefreshQuarantineList();
      while (!quarantinePage->Idle()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      page.values.push_back(bench::Milliseconds(Clock::now() - start));
      // The row count is checked after timing, so the check isn't part of the figure.
      if (quarantinePage->Rows().rowCount() != kFiles) {
        return std::fprintf(stderr, "round %d: %d rows\n", round, quarantinePage->Rows().rowCount()), 1;
      }

      start = Clock::now();
      if (!RunLs(folder)) return std::fprintf(stderr, "ls failed\n"), 1;
      ls.values.push_back(bench::Milliseconds(Clock::now() - start));
    }
    // Worker threads are joined inside the block, before the page and its services are destroyed.
    workers.JoinAll();
  }

  std::printf("%d quarantine files of %lld content bytes, %d rounds, warm cache\n", kFiles,
              static_cast<long long>(kContentBytes), kRounds);
  alone.Print("ListQuarantineFiles alone");
  page.Print("page refresh (last row listed)");
  ls.Print("ls -l (output thrown away)");
  // For example, a page median of 120 ms against 40 ms for ls prints 3.00.
  std::printf("  page refresh / ls -l               %8.2f\n", bench::Median(page.values) / bench::Median(ls.values));
  return 0;
}
