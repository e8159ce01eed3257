#pragma once
// A drive's autorun.inf: the programs its commands would start, and moving it aside.
#include <QString>
#include <QStringList>
#include <QStringView>

namespace pylondex {

// Appended to autorun.inf when the examination moves it aside ("autorun.inf.ren").
inline constexpr QStringView kRenameSuffix = u".ren";

// Merges into `targets` the threat files that the autorun file's commands start. Answers how many of
// the six keys gave a threat file.
int CollectAutorunTargets(const QString& autorunPath, QStringList& targets);

// Reads one autorun key ("open", "shellexecute", "shell" and the "shell\...\command" keys) of the
// file; appends the resolved threat file to `found` and answers true when there is one.
bool ReadAutorunKey(const QString& key, const QString& autorunPath, QStringList& found);

// Turns a command, relative to the drive's root as a Windows path, into the full path of the file
// it starts, in place; true only when that is an existing threat file on the same drive.
bool ResolveAutorunCommand(QString& command, const QString& driveRoot);

// Appends each path of `from` that `into` doesn't hold yet, compared without regard to case.
void MergeUnique(const QStringList& from, QStringList& into);

// True when the drive holds its autorun file under its own name or moved aside (name + suffix).
bool AutorunPresent(const QString& autorunPath, const QString& suffix);

// Moves the autorun file aside to `renameTarget`, out of the way of anything that looks for it.
bool NeutraliseAutorun(const QString& autorunPath, const QString& renameTarget, const QString& suffix);

}  // namespace pylondex
