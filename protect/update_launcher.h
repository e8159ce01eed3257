#pragma once
// The update program: started from the program folder on a worker as the user's own process, waited
// for until it ends, and its report read back from "config.ini" in the user data folder (key
// "update"). At start-up it is started by itself when the day-of-the-month rule in
// "program_config.ini" says an update is due.
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace pylondex {

// The names the update program goes by in the program folder, in the order they are tried.
QStringList UpdateProgramNames();

// True while a process of the user's own runs either update program, letter case ignored.
bool IsUpdaterRunning();

// The start-up rule over the key "date" of `settingsFile`, with `today` the day of the month
// (1..31). Today's day is stored whenever the stored text differs from it. Due when nothing is
// stored, or when the stored day (text that is no number reads as 0) lies more than 7 days away
// from today's. Only the day of the month counts.
bool IsUpdateDue(const QString& settingsFile, int today);
// The same over "program_config.ini" in the user data folder and today's day in UTC.
bool IsUpdateDue();

// Where a run looks, and how the home page decides at start-up; tests point it at fixtures.
struct UpdateSetup {
  UpdateSetup();

  // Holds the update programs; ends with "/".
  QString programFolder;
  // The "config.ini" the update program writes its report into (MakeUpdateReportConfig).
  QString reportFile;
  // Whether an update starts by itself when the home page is made.
  std::function<bool()> isDue;
  // How often a run looks whether the update program has ended.
  std::chrono::milliseconds pollInterval;
  // The update lock, shared by the copies of this setup: only ever tried, so that one update runs
  // at a time.
  std::shared_ptr<std::mutex> lock;
};

// What a run ends with.
enum class UpdateOutcome {
  NoUpdates,   // the report says no new updates (or there is none)
  NewUpdates,  // the report says "true"
  Failed,      // the update program started ended with a failure: its check was not made or not written
};

// What a run shows on its way; each is called on the run's own thread.
struct UpdateSteps {
  // An update program has started.
  std::function<void()> checking;
  // Neither could be started; the run goes on when this returns.
  std::function<void()> cannotRun;
  // Asked before each look at the update program; false ends the wait (the windows are closing).
  std::function<bool()> keepWaiting;
  // The update program has ended (or the wait for it): what it came to.
  std::function<void(UpdateOutcome outcome)> finished;
};

// The body of the update thread: start the first update program that starts, wait while it or
// another of the user's update programs runs, and read its report; one that ended with a non-zero
// status failed, whatever the report says. Only tries the update lock: false, and nothing done, when another run
// holds `setup.lock`.
bool RunUpdate(const UpdateSetup& setup, const UpdateSteps& steps);

}  // namespace pylondex
