#include "protect/update_launcher.h"

#include <QDateTime>

#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/processes/processes.h"
#include "platform/processes/run_program.h"
#include "protect/folders.h"
#include "protect/settings.h"

namespace pylondex {

namespace {

// The stored day is read into a buffer of this many characters, its end mark included.
constexpr qsizetype kStoredDayCapacity = 100;
// Days between the stored day and today beyond which an update is due.
constexpr qint64 kDaysBetweenUpdates = 7;

// The number that `text` begins with, after blanks and a sign; 0 when it begins with none. Held
// to the range of an int, as the text is read as one.
qint64 LeadingNumber(const QString& text) {
  qsizetype at = 0;
  while (at < text.size() && text[at].isSpace()) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-'))) {
    negative = text[at] == QLatin1Char('-');
    ++at;
  }
  constexpr qint64 kLimit = std::numeric_limits<int>::max();
  qint64 value = 0;
  for (; at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9'); ++at) {
    value = std::min(value * 10 + (text[at].unicode() - u'0'), kLimit + 1);
  }
  return negative ? -value : std::min(value, kLimit);
}

}  // namespace

QStringList UpdateProgramNames() {
  return {QStringLiteral("PylondexUpdate.exe"), QStringLiteral("UpdatePylondex.exe")};
}

bool IsUpdaterRunning() { return platform::IsProgramRunning(UpdateProgramNames()); }

bool IsUpdateDue(const QString& settingsFile, int today) {
  const QString stored = ReadUpdateDay(settingsFile).left(kStoredDayCapacity - 1);
  const QString todayText = QString::number(today);
  // A file that can't be written keeps its old day: the rule then answers from that every time.
  if (stored != todayText) WriteUpdateDay(settingsFile, todayText);
  if (stored.compare(NoneText(), Qt::CaseInsensitive) == 0) return true;
  return std::abs(today - LeadingNumber(stored)) > kDaysBetweenUpdates;
}

bool IsUpdateDue() { return IsUpdateDue(ProgramSettingsFile(), QDateTime::currentDateTimeUtc().date().day()); }

UpdateSetup::UpdateSetup()
    : programFolder(GetProgramFolder()),
      reportFile(MakeUpdateReportConfig().path),
      isDue([] { return IsUpdateDue(); }),
      pollInterval(std::chrono::milliseconds(500)),
      lock(std::make_shared<std::mutex>()) {}

bool RunUpdate(const UpdateSetup& setup, const UpdateSteps& steps) {
  std::unique_lock lock(*setup.lock, std::try_to_lock);
  if (!lock.owns_lock()) return false;

  // Started as a child that is never killed: it outlives this program when the windows close first.
  qint64 started = -1;
  for (const QString& name : UpdateProgramNames()) {
    started = platform::StartProgram(setup.programFolder + name);
    if (started >= 0) break;
  }
  if (started >= 0) {
    steps.checking();
  } else {
    steps.cannotRun();
  }

  // Its end, once seen; the process list tells of update programs it left running on their own.
  std::optional<bool> endedWell;
  do {
    std::this_thread::sleep_for(setup.pollInterval);
    if (started >= 0 && !endedWell) endedWell = platform::StartedProgramEnded(started);
  } while (steps.keepWaiting() && ((started >= 0 && !endedWell) || IsUpdaterRunning()));

  if (endedWell == false) {
    steps.finished(UpdateOutcome::Failed);
    return true;
  }
  ProgramConfig config;
  config.path = setup.reportFile;
  steps.finished(IsUpdateReported(config) ? UpdateOutcome::NewUpdates : UpdateOutcome::NoUpdates);
  return true;
}

}  // namespace pylondex
