// Start-up to the tray icon: each round is a fresh process (this program started again) that goes
// the program's own way (CPylondexApp::Run: toolkit, single instance, look, main window, Start)
// until the tray icon has been added with its balloon. Prints the median and the slowest round,
// from the process's creation. Runs on the display it is given; without one, on the offscreen platform with a tray
// that is taken to be there.
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "app/tray_icon.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/temp_home.h"

using namespace pylondex;

namespace {

constexpr int kRounds = 15;

// Milliseconds since this process was created (its start time in /proc against the boot clock).
double SinceProcessStart() {
  QFile stat(QStringLiteral("/proc/self/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  const double startTicks = fields.value(19).toDouble();  // field 22 of the whole line
  timespec now {};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  return nowMs - startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One start, in this process, through the program's own start: prints the milliseconds from
// creation to the tray icon.
int OneStart(int argc, char** argv) {
  const bool ownPlatform = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
  if (ownPlatform) qputenv("QT_QPA_PLATFORM", "offscreen");
  double trayMs = -1;
  CPylondexApp program;
  program.beforeWindow = [ownPlatform](MainWindowSetup& setup) {
    if (ownPlatform) setup.trayAvailable = [] { return true; };
  };
  program.beforeStart = [&trayMs](CPylondexDlg& window) {
    QObject::connect(&window.Tray(), &TrayIcon::Added, &window, [&trayMs] {
      if (trayMs < 0) trayMs = SinceProcessStart();
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    QTimer::singleShot(10000, qApp, &QCoreApplication::quit);  // no tray within 10 s: report failure
  };
  program.Run(argc, argv);
  std::printf("%.1f\n", trayMs);
  return trayMs < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && QByteArray(argv[1]) == "--one") return OneStart(argc, argv);

  QCoreApplication app(argc, argv);
  testing::FixtureSystem system;  // an empty mount table: no drive to examine at start
  testing::TempHome home;
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    QProcess start;
    start.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one")});
    if (!start.waitForFinished(20000) || start.exitCode() != 0) {
      std::fprintf(stderr, "round %d failed: %s\n", round, start.readAllStandardError().constData());
      return 1;
    }
    rounds.push_back(start.readAllStandardOutput().trimmed().toDouble());
  }
  std::sort(rounds.begin(), rounds.end());
  const char* platform = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                             ? "offscreen"
                             : (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "xcb" : qgetenv("QT_QPA_PLATFORM").constData());
  std::printf("start-up to tray icon (%s, %d starts): median %.1f ms, slowest %.1f ms (target: at most 45 ms)\n", platform,
              kRounds, rounds[rounds.size() / 2], rounds.back());
  return 0;
}
