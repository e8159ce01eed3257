// The shield on a stick whose root holds 1,000 entries, 10 of them threats (the autorun file, the
// program it starts and 8 hidden programs), with automatic deletion on:
//  - from the stick appearing in the watched mount table to the pop-up showing its scanning state;
//  - from the same moment to the final state (rows listed, every threat quarantined, top bar set);
//  - the examination and quarantine calls alone (ExamineDrives and DeleteThreat) on the same stick,
//    with the same quarantine folder, so the window's share can be seen.
// The window's rounds run twice: without clamd, and with a clamd of the benchmark's own running
// (every root file then also goes to it, after the pop-up). Prints medians and the slowest round.
#include <QApplication>
#include <QDir>
#include <QEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/examination_thread.h"
#include "app/main_window.h"
#include "app/notify_scan.h"
#include "app/top_bar.h"
#include "bench/timing.h"
#include "detect/autorun.h"
#include "detect/delete_threat.h"
#include "detect/examination.h"
#include "detect/ui/shield_page.h"
#include "quarantine/store.h"
#include "res/image_ids.h"
#include "res/page_ids.h"
#include "tests/support/clamd_fixture.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/temp_home.h"

using namespace pylondex;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 20;
constexpr int kThreats = 10;
const QByteArray kProgram(32 * 1024, 'M');
const QByteArray kPhoto(2 * 1024, 'J');

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// 1,000 entries: the autorun file and the program it starts, 8 hidden programs, and 990 entries
// that are no threats (photos, visible programs, hidden data files).
bool FillStick(const QString& folder) {
  bool ok = QDir().mkpath(folder);
  ok = ok && testing::WriteFile(folder + QStringLiteral("/autorun.inf"), "[autorun]\r\nopen=setup.exe\r\n");
  ok = ok && testing::WriteFile(folder + QStringLiteral("/setup.exe"), kProgram);
  for (int i = 0; ok && i < 8; ++i) {
    const QString path = folder + QStringLiteral("/hidden%1.exe").arg(i);
    ok = testing::WriteFile(path, kProgram) && testing::SetHidden(path);
  }
  for (int i = 0; ok && i < 900; ++i) ok = testing::WriteFile(folder + QStringLiteral("/photo%1.jpg").arg(i), kPhoto);
  for (int i = 0; ok && i < 50; ++i) ok = testing::WriteFile(folder + QStringLiteral("/tool%1.exe").arg(i), kPhoto);
  for (int i = 0; ok && i < 40; ++i) {
    const QString path = folder + QStringLiteral("/cache%1.dat").arg(i);
    ok = testing::WriteFile(path, kPhoto) && testing::SetHidden(path);
  }
  return ok;
}

QString QuarantineFolder() {
  QString folder;
  GetQuarantineFolder(folder);
  return folder;
}

int EmptyQuarantine() {
  QDir folder(QuarantineFolder());
  const QStringList names = folder.entryList(QDir::Files | QDir::Hidden);
  for (const QString& name : names) folder.remove(name);
  return static_cast<int>(names.size());
}

// Notes when the pop-up is shown in its scanning state.
class PopupWatch : public QObject {
 public:
  explicit PopupWatch(CNotifyScan& popup) : popup_(popup) { popup.installEventFilter(this); }
  std::atomic<bool> seen{false};
  Clock::time_point at;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == &popup_ && event->type() == QEvent::Show && popup_.MessageImage() == image::kScanning && !seen) {
      at = Clock::now();
      seen = true;
    }
    return false;
  }

 private:
  CNotifyScan& popup_;
};

struct Figures {
  std::vector<double> values;
  double Median() const { return bench::Median(values); }
  double Slowest() { return *std::max_element(values.begin(), values.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::FixtureSystem system;
  testing::TempHome home;

  // The calls alone, before any window watches the mount table.
  Figures alone;
  for (int round = 0; round < kRounds; ++round) {
    const QString folder = system.Path() + QStringLiteral("/media/ALONE%1").arg(round);
    if (!FillStick(folder)) return std::fprintf(stderr, "can't write the stick\n"), 1;
    const QString root = system.AddVolume(QStringLiteral("ALONE%1").arg(round));
    const QString letters(system.LetterOf(root));
    const Clock::time_point start = Clock::now();
    QStringList threats;
    ExamineDrives(system.Drives(), threats, kRenameSuffix.toString(), letters);
    int deleted = 0;
    for (const QString& threat : threats) deleted += DeleteThreat(threat, {root}) ? 1 : 0;
    alone.values.push_back(Milliseconds(Clock::now() - start));
    system.RemoveVolume(root);
    if (threats.size() != kThreats || deleted != kThreats || EmptyQuarantine() != kThreats) {
      return std::fprintf(stderr, "round %d alone: %lld threats, %d deleted\n", round,
                          static_cast<long long>(threats.size()), deleted),
             1;
    }
  }

  std::atomic<int> examinations{0};
  Clock::time_point examinationEnded;
  MainWindowSetup setup;
  setup.trayAvailable = [] { return true; };
  setup.quitRequested = {};
  setup.home.update.isDue = [] { return false; };  // no update program here
  setup.examination = [&](CPylondexDlg& window) {
    RunExamination(window);
    examinationEnded = Clock::now();
    ++examinations;
  };
  CPylondexDlg window(setup);
  PopupWatch popup(window.Popup());
  window.Start();
  while (window.Workers().Running() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  auto& shield = *qobject_cast<CShieldChildDlg*>(window.Page(page::kShield));

  // One pass of the window's rounds; false when a round went wrong.
  const auto pass = [&](const QString& prefix, Figures& scanning, Figures& final) {
    for (int round = 0; round < kRounds; ++round) {
      const QString label = prefix + QString::number(round);
      if (!FillStick(system.Path() + QStringLiteral("/media/") + label)) return false;
      const int before = examinations;
      popup.seen = false;
      const Clock::time_point mounted = Clock::now();
      const QString root = system.AddVolume(label);
      const Clock::time_point deadline = mounted + std::chrono::seconds(60);
      while (examinations == before && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      }
      if (examinations == before || !popup.seen) return std::fprintf(stderr, "round %d: no examination\n", round), false;
      // The service's news reach the page through the window's queue.
      while (!(shield.Rows().rowCount() == kThreats && shield.AllRowsDeleted()) && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      }
      scanning.values.push_back(Milliseconds(popup.at - mounted));
      final.values.push_back(Milliseconds(examinationEnded - mounted));
      const bool allDeleted = shield.Rows().rowCount() == kThreats && shield.AllRowsDeleted();
      if (!allDeleted || !window.TopBar().IsProtected() || EmptyQuarantine() != kThreats) {
        return std::fprintf(stderr, "round %d: the threats were not all quarantined\n", round), false;
      }
      system.RemoveVolume(root);
      window.hide();
    }
    return true;
  };

  Figures scanning;
  Figures final;
  if (!pass(QStringLiteral("STICK"), scanning, final)) return 1;

  testing::ClamdFixture clamd;
  if (!clamd.Start()) return std::fprintf(stderr, "clamd did not start: %s\n", qPrintable(clamd.Output())), 1;
  home.SetClamdSocket(clamd.Socket());
  Figures scanningClamd;
  Figures finalClamd;
  if (!pass(QStringLiteral("CLAMD"), scanningClamd, finalClamd)) return 1;

  const double aloneMedian = alone.Median();
  const double finalMedian = final.Median();
  std::printf("stick of 1000 entries, %d threats, automatic deletion on, %d rounds each\n", kThreats, kRounds);
  std::printf("arrival to scanning pop-up:      median %7.2f ms, slowest %7.2f ms (target < 100 ms)\n",
              scanning.Median(), scanning.Slowest());
  std::printf("arrival to every threat deleted: median %7.2f ms, slowest %7.2f ms\n", finalMedian, final.Slowest());
  std::printf("ExamineDrives + DeleteThreat:    median %7.2f ms, slowest %7.2f ms\n", aloneMedian, alone.Slowest());
  std::printf("final state / calls alone:       %.2f (target: at most 1.5)\n", finalMedian / aloneMedian);
  std::printf("with clamd running (every root file checked by signature after the pop-up):\n");
  std::printf("arrival to scanning pop-up:      median %7.2f ms, slowest %7.2f ms (target < 10 ms)\n",
              scanningClamd.Median(), scanningClamd.Slowest());
  std::printf("arrival to every threat deleted: median %7.2f ms, slowest %7.2f ms\n", finalClamd.Median(),
              finalClamd.Slowest());
  return 0;
}
