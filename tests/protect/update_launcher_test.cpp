#include "protect/update_launcher.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/registry/profile_writer.h"
#include "protect/settings.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/update_stand_in.h"

namespace pylondex {
namespace {

using namespace std::chrono_literals;

// ---- The start-up rule ----

struct DueCase {
  // With nullptr nothing is written, so IsUpdateDue sees a settings file that holds no day.
  const char* stored;  // nullptr: nothing stored
  int today;
  bool due;
  // The text ReadUpdateDay must give after the call. Today is stored whether or not the check was
  // due.
  const char* storedAfter;
};

// gtest finds this overload by argument lookup and uses it to name a failing case, for example "30
// on day 2".
void PrintTo(const DueCase& due, std::ostream* out) {
  *out << (due.stored ? due.stored : "(nothing)") << " on day " << due.today;
}

class UpdateDueTest : public ::testing::TestWithParam<DueCase> {
 protected:
  QTemporaryDir folder_;
  // Members initialise in the order they are declared, so folder_ exists before filePath is called
  // on it; swapping the two lines would break that.
  const QString file_ = folder_.filePath(QStringLiteral("program_config.ini"));
};

TEST_P(UpdateDueTest, FollowsTheDayOfTheMonthAndStoresToday) {
  const DueCase& due = GetParam();
  if (due.stored) {
    ASSERT_TRUE(WriteUpdateDay(file_, QString::fromUtf8(due.stored)));
  }
  EXPECT_EQ(IsUpdateDue(file_, due.today), due.due);
  // Reading back after IsUpdateDue shows that the call itself stores today's number.
  EXPECT_EQ(ReadUpdateDay(file_), QString::fromUtf8(due.storedAfter));
}

// Together the cases show a plain numeric difference, due when it is more than 7, with no wrap at
// a month's end: "31" then day 1 is 30 apart and due. Text without a leading number counts as 0.
// "010" on day 10 is not due, yet it is rewritten as "10" because the text differs.
INSTANTIATE_TEST_SUITE_P(
    Days, UpdateDueTest,
    ::testing::Values(DueCase{nullptr, 12, true, "12"},      // the first start ever
                      DueCase{"none", 3, true, "3"},         //
                      DueCase{"NoNe", 3, true, "3"},         // "none" in any case
                      DueCase{"30", 2, true, "2"},           // 28 days apart
                      DueCase{"5", 10, false, "10"},         // day 5 of the month before: 5 apart
                      DueCase{"9", 10, false, "10"},         // consecutive days
                      DueCase{"31", 1, true, "1"},           // consecutive days over a month's end
                      DueCase{"10", 10, false, "10"},        // the same day again
                      DueCase{"3", 10, false, "10"},         // 7 apart: not more than 7
                      DueCase{"2", 10, true, "10"},          // 8 apart
                      DueCase{"soon", 7, false, "7"},        // no number reads as 0: 7 apart
                      DueCase{"soon", 8, true, "8"},         // 8 apart
                      DueCase{" 3 days", 11, true, "11"},    // the number it begins with
                      DueCase{"-2", 6, true, "6"},           // 8 apart
                      DueCase{"99999999999", 1, true, "1"},  // beyond an int
                      DueCase{"010", 10, false, "10"}));     // the text differs: stored again

// An empty path gives nowhere to store today, so the second call on the same day is still due.
TEST(UpdateDue, WithoutASettingsFileEveryStartIsDue) {
  EXPECT_TRUE(IsUpdateDue(QString(), 14));
  EXPECT_TRUE(IsUpdateDue(QString(), 14));
}

// ---- The run ----

// A program folder for stand-ins of the update programs, and a user data folder for their report.
class UpdateRunTest : public ::testing::Test {
 protected:
  UpdateRunTest() {
    setup_.programFolder = folder_.path() + QLatin1Char('/');
    setup_.reportFile = userData_.filePath(QStringLiteral("config.ini"));
    // This isDue always answers false.
    setup_.isDue = [] { return false; };
    setup_.pollInterval = 50ms;
  }

  void AddStandIn(const QString& name, int tenths, const QByteArray& report, int exitStatus = 0) {
    ASSERT_TRUE(testing::AddUpdateStandIn(setup_.programFolder, name, tenths, report, setup_.reportFile, exitStatus));
  }
  void WriteReport(const QString& file, const QString& value) {
    // Writes the value under section morvelhaven, key update, in the given ini file.
    ASSERT_TRUE(platform::WriteProfileString(file, QStringLiteral("morvelhaven"), QStringLiteral("update"), value));
  }
  QStringList Starts() const { return testing::UpdateStandInStarts(setup_.programFolder); }
  // Polls up to 1000 times, 10 ms apart (about ten seconds). Answers false if the condition never
  // held.
  static bool WaitFor(const std::function<bool()>& condition) {
    for (int tries = 0; tries < 1000; ++tries) {
      if (condition()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Runs an update and notes what it showed, in order.
  bool Run() {
    UpdateSteps steps;
    steps.checking = [this] { shown_.append(QStringLiteral("checking")); };
    steps.cannotRun = [this] { shown_.append(QStringLiteral("cannot run")); };
    // Reads the atomic flag on each call, so another thread can end the wait by clearing
    // keepWaiting_.
    steps.keepWaiting = [this] { return keepWaiting_.load(); };
    // Any outcome other than NewUpdates or NoUpdates is recorded as "failed".
    steps.finished = [this](UpdateOutcome outcome) {
      shown_.append(outcome == UpdateOutcome::NewUpdates  ? QStringLiteral("new")
                    : outcome == UpdateOutcome::NoUpdates ? QStringLiteral("none")
                                                          : QStringLiteral("failed"));
    };
    // The answer is RunUpdate's own; a request made while another run is going answers false.
    return RunUpdate(setup_, steps);
  }

  QTemporaryDir folder_;
  QTemporaryDir userData_;
  UpdateSetup setup_;
  QStringList shown_;
  std::atomic<bool> keepWaiting_{true};
};

TEST_F(UpdateRunTest, WaitsForTheUpdateProgramAndShowsItsReport) {
  // The first name runs for one second and reports "true". The second name must never start, which
  // Starts() confirms.
  AddStandIn(QStringLiteral("PylondexUpdate.exe"), 10, "true");
  AddStandIn(QStringLiteral("UpdatePylondex.exe"), 0, "false");
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(Run());
  EXPECT_GE(clock.elapsed(), 1000);
  EXPECT_EQ(shown_, (QStringList{QStringLiteral("checking"), QStringLiteral("new")}));
  EXPECT_EQ(Starts(), QStringList{QStringLiteral("PylondexUpdate.exe")});
}

struct OutcomeCase {
  const char* description;
  // Set to "false" or "true" opposite to the expected outcome where given, so a shown result
  // cannot come from this earlier report.
  const char* earlierReport;  // in the user's report before the run; nullptr: none
  QByteArray report;          // what the update program writes; empty: nothing
  int exitStatus;
  const char* shown;
};

void PrintTo(const OutcomeCase& outcome, std::ostream* out) { *out << outcome.description; }

// Each case gets fresh temporary folders, because the fixture is built anew for every parameter.
class UpdateOutcomeTest : public UpdateRunTest, public ::testing::WithParamInterface<OutcomeCase> {};

// The report is read from the user's own file, never from the program folder's (an installed
// program's, which an older version may have written), and only after a check that ended well.
TEST_P(UpdateOutcomeTest, TheUpdateProgramsEndAndReportDecide) {
  const OutcomeCase& outcome = GetParam();
  // A "true" report in the program folder's config.ini would show "new" if it were read. The
  // "none" and "failed" cases prove it is not read.
  WriteReport(setup_.programFolder + QStringLiteral("config.ini"), QStringLiteral("true"));
  if (outcome.earlierReport) WriteReport(setup_.reportFile, QString::fromUtf8(outcome.earlierReport));
  AddStandIn(QStringLiteral("PylondexUpdate.exe"), 1, outcome.report, outcome.exitStatus);
  EXPECT_TRUE(Run());
  EXPECT_EQ(shown_, (QStringList{QStringLiteral("checking"), QString::fromUtf8(outcome.shown)}));
}

// A non-zero exit status shows "failed" even when "true" was written. Exit 0 with "FALSE" shows
// "none", so the report's letter case is ignored.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, UpdateOutcomeTest,
    ::testing::Values(OutcomeCase{"new updates", "false", "true", 0, "new"},
                      OutcomeCase{"none", "true", "false", 0, "none"},
                      OutcomeCase{"none, in another letter case", nullptr, "FALSE", 0, "none"},
                      OutcomeCase{"a check that could not be made", "true", "", 2, "failed"},
                      OutcomeCase{"a report that could not be written", "false", "", 1, "failed"},
                      OutcomeCase{"a report written, then a failure", nullptr, "true", 1, "failed"}));

TEST_F(UpdateRunTest, TheSecondNameIsTriedWhenTheFirstCantStart) {
  // Not executable: it can't start.
  ASSERT_TRUE(testing::WriteFile(setup_.programFolder + QStringLiteral("PylondexUpdate.exe"), "#!/bin/sh\n"));
  AddStandIn(QStringLiteral("UpdatePylondex.exe"), 3, "false");
  EXPECT_TRUE(Run());
  EXPECT_EQ(shown_, (QStringList{QStringLiteral("checking"), QStringLiteral("none")}));
  // The first name is never recorded as started; only the second one is.
  EXPECT_EQ(Starts(), QStringList{QStringLiteral("UpdatePylondex.exe")});
}

TEST_F(UpdateRunTest, WithoutAnUpdateProgramTheEarlierReportIsShown) {
  WriteReport(setup_.reportFile, QStringLiteral("TRUE"));
  EXPECT_TRUE(Run());
  EXPECT_EQ(shown_, (QStringList{QStringLiteral("cannot run"), QStringLiteral("new")}));
}

TEST_F(UpdateRunTest, ARequestWhileOneRunsDoesNothing) {
  AddStandIn(QStringLiteral("PylondexUpdate.exe"), 10, "true");
  std::thread first([this] { Run(); });
  ASSERT_TRUE(WaitFor([this] { return !Starts().isEmpty(); }));
  QStringList secondShown;
  UpdateSteps steps;
  steps.checking = [&] { secondShown.append(QStringLiteral("checking")); };
  steps.cannotRun = [&] { secondShown.append(QStringLiteral("cannot run")); };
  steps.keepWaiting = [] { return true; };
  steps.finished = [&](UpdateOutcome) { secondShown.append(QStringLiteral("finished")); };
  // The second request answers false and calls none of its steps. The first run goes on unaffected
  // and starts the program only once.
  EXPECT_FALSE(RunUpdate(setup_, steps));
  first.join();
  EXPECT_TRUE(secondShown.isEmpty());
  EXPECT_EQ(Starts().size(), 1);
  EXPECT_EQ(shown_, (QStringList{QStringLiteral("checking"), QStringLiteral("new")}));
}

TEST_F(UpdateRunTest, AnUpdateProgramThatKeepsRunningIsLeftWhenTheWindowsClose) {
  AddStandIn(QStringLiteral("PylondexUpdate.exe"), 300, "true");
  std::thread closing([this] {
    std::this_thread::sleep_for(300ms);
    keepWaiting_ = false;
  });
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(Run());
  closing.join();
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_EQ(shown_, (QStringList{QStringLiteral("checking"), QStringLiteral("none")}));
  testing::EndUpdateStandIns(setup_.programFolder);
}

}  // namespace
}  // namespace pylondex
