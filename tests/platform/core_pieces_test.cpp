// The logic pieces of the running program that need no window: the string table, the worker
// threads and the quit watch.
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/quit_watch.h"
#include "platform/worker_threads.h"
#include "res/strings.h"
#include "res/text_ids.h"

namespace pylondex {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(StringTable, KeepsTextsAndAnswersEmptyForUnknownIds) {
  // Blanks around a text and inside it are part of it, as are line breaks.
  EXPECT_EQ(LoadString(text::kRisky), QStringLiteral("محفوف بالمخاطر"));
  EXPECT_TRUE(LoadString(253).endsWith(QStringLiteral("\r\n")));
  EXPECT_TRUE(LoadString(text::kNoAdminRights).contains(QStringLiteral("\"تشغيل كمسؤول\"")));
  EXPECT_EQ(LoadString(text::kProductName), QStringLiteral("Keldrum Guardian"));
  EXPECT_EQ(LoadString(text::kUpdaterFailed),
            QStringLiteral("The update program can not run.\r\nPlease try again or reinstall the software."));
  EXPECT_TRUE(LoadString(0).isNull());
  EXPECT_TRUE(LoadString(100000).isNull());
  EXPECT_TRUE(LoadString(135).isNull());  // between two ids of the table
}

TEST(StringTable, ArabicTextsAreRightToLeftParagraphs) {
  // A line that starts with a Latin word gets the right-to-left mark after its blanks, nothing else.
  const QChar mark(0x200F);
  EXPECT_EQ(LoadString(text::kShieldPage), mark + QStringLiteral("USB درع"));
  EXPECT_EQ(LoadString(text::kScanDrives), QStringLiteral(" ") + mark + QStringLiteral("USB  تفحص محركات أقراص  "));
  EXPECT_EQ(LoadString(248), QStringLiteral(" ") + mark + QStringLiteral("Pylondex فشل في الوصول إلى الاختيار registry.\r\n") +
                                 mark + QStringLiteral("Please إذا كان المستخدم الحالي الإدارية الحق في الوصول إلى التسجيل. "));
  EXPECT_EQ(LoadString(text::kSetPasswordTitle).trimmed(), QStringLiteral("اعدادت كلمة السر"));

  // Every line of every text that holds Arabic reads right to left, whatever its first letter.
  int arabicTexts = 0;
  for (int id = 1; id < 1000; ++id) {
    const QString text = LoadString(id);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      const bool arabic = std::any_of(line.begin(), line.end(), [](QChar c) { return c.direction() == QChar::DirAL; });
      if (!arabic) continue;
      ++arabicTexts;
      EXPECT_TRUE(line.isRightToLeft()) << id;
    }
  }
  EXPECT_GT(arabicTexts, 150);
}

TEST(StringTable, EveryTextTheWindowsUseIsThere) {
  for (const int id : {136, 137, 138, 139, 140, 141, 142, 143, 146, 147, 186, 187, 188, 189, 192, 193, 194, 196,
                       197, 198, 199, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 283, 284, 325, 326}) {
    EXPECT_FALSE(LoadString(id).trimmed().isEmpty()) << id;
  }
}

TEST(StringTable, IsolatesLeftToRightText) {
  const QString path = IsolateLtr(QStringLiteral("/media/STICK/autorun.inf"));
  EXPECT_EQ(path.front(), QChar(0x2066));
  EXPECT_EQ(path.back(), QChar(0x2069));
  EXPECT_EQ(path.mid(1, path.size() - 2), QStringLiteral("/media/STICK/autorun.inf"));
}

TEST(WorkerThreads, JoinAllWaitsForEveryWorkerIncludingOnesStartedMeanwhile) {
  WorkerThreads workers;
  std::atomic<int> finished{0};
  workers.Start([&] {
    std::this_thread::sleep_for(50ms);
    workers.Start([&] {
      std::this_thread::sleep_for(50ms);
      ++finished;
    });
    ++finished;
  });
  workers.JoinAll();
  EXPECT_EQ(finished.load(), 2);
  EXPECT_EQ(workers.Running(), 0);
}

TEST(WorkerThreads, CountsRunningWorkersAndReapsEndedOnes) {
  WorkerThreads workers;
  std::atomic<bool> release{false};
  workers.Start([&] {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  workers.Start([] {});
  const auto deadline = Clock::now() + 5s;
  while (workers.Running() != 1 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(workers.Running(), 1);
  release = true;
  workers.JoinAll();
  EXPECT_EQ(workers.Running(), 0);
}

TEST(QuitWatch, TestsBeforeTheFirstSleepAndReportsOnce) {
  std::atomic<int> quits{0};
  std::atomic<int> tests{0};
  // An interval far longer than the test: the request can only be seen by the first test.
  QuitWatch watch([&] { return ++tests >= 1; }, [&] { ++quits; }, 60s);
  const auto started = Clock::now();
  watch.Start();
  while (quits == 0 && Clock::now() - started < 5s) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(quits.load(), 1);
  EXPECT_LT(Clock::now() - started, 5s);
  std::this_thread::sleep_for(20ms);
  watch.Stop();
  EXPECT_EQ(quits.load(), 1);
  EXPECT_EQ(tests.load(), 1);  // the watch ends with the request
}

TEST(QuitWatch, PollsAtItsIntervalUntilTheRequestAppears) {
  std::atomic<bool> requested{false};
  std::atomic<int> tests{0};
  std::atomic<int> quits{0};
  QuitWatch watch(
      [&] {
        ++tests;
        return requested.load();
      },
      [&] { ++quits; }, 10ms);
  watch.Start();
  const auto deadline = Clock::now() + 5s;
  while (tests < 3 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(quits.load(), 0);
  requested = true;
  while (quits == 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(quits.load(), 1);
}

TEST(QuitWatch, StopsWithoutWaitingOutItsSleep) {
  QuitWatch watch([] { return false; }, [] {}, 60s);
  watch.Start();
  std::this_thread::sleep_for(10ms);
  const auto started = Clock::now();
  watch.Stop();
  EXPECT_LT(Clock::now() - started, 1s);
}

}  // namespace
}  // namespace pylondex
