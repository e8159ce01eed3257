#pragma once
// The system repair: undoes a fixed list of registry changes that malware makes to lock users out of
// the system's own tools (the folder options, the Run box, the registry editor, hidden files, the
// browser's start page and title, the text-file opener), listing each key it worked on.
#include <QByteArray>
#include <QString>

#include <functional>

#include "platform/platform_report.h"

namespace pylondex {

// The repair is needed only on systems of major version 5.
bool RepairNeeded(const platform::PlatformReport& report);

enum class RepairOutcome {
  Done,                 // every step ran
  UserKeyUnopened,      // the per-user Explorer policy key can't be opened: nothing was changed
  MachineKeyUnopened,   // the machine's SHOWALL key can't be opened: the per-user steps stay made
};

// Runs the steps in order, handing the label of each listed key to `addRow` as the step is done.
// Single deletions and writes that fail are not reported: their rows are listed all the same.
RepairOutcome RunRepair(const std::function<void(const QString& label)>& addRow);

// The same in three parts, for a window that has the machine's part made by the privileged helper:
// the user's policy steps (Done or UserKeyUnopened), the machine's steps (false when the first of
// their keys can't be opened: the machine is left as it was), then the user's browser steps with
// the rows of both.
RepairOutcome RunUserRepairSteps(const std::function<void(const QString& label)>& addRow);
bool RunMachineRepairSteps();
void RunUserRepairStepsAfterMachine(const std::function<void(const QString& label)>& addRow);

// The browser home page written as the start page.
inline constexpr char16_t kBrowserHomePage[] = u"http://www.msn.com/";

// `text` as UTF-16LE followed by zero units up to `units` units (a text that long is cut so one
// zero unit always ends it).
QByteArray PaddedText(const QString& text, int units);

}  // namespace pylondex
