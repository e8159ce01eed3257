#pragma once
// A drive's autorun.inf: the programs its commands would start, and moving it aside.
#include <QString>
#include <QStringList>
#include <QStringView>

#include "platform/registry/profile.h"

namespace pylondex {

// Appended to autorun.inf when the examination moves it aside ("autorun.inf.ren").
inline constexpr QStringView kRenameSuffix = u".ren";

// Most bytes of an autorun file that are read. A real autorun file holds a few hundred bytes; a
// mebibyte holds any of them many times over and is read in milliseconds, so a huge file can't hold
// up the examination and its lock. Keys further on are not seen, but the file itself is still listed
// as a threat and moved aside.
constexpr qint64 kMaxAutorunBytes = 1024 * 1024;

// Merges into `targets` the threat files that the autorun file's commands start. Answers how many of
// the six keys gave a threat file.
int CollectAutorunTargets(const QString& autorunPath, QStringList& targets);

// Reads one autorun key ("open", "shellexecute", "shell" and the "shell\...\command" keys) from the
// file's autorun section; appends the threat file it names on the drive to `found` and answers true
// when there is one.
bool ReadAutorunKey(const QString& key, const platform::ProfileSection& autorun, const QString& driveRoot,
                    QStringList& found);

// Turns a command, relative to the drive's root as a Windows path, into the full path of the file
// it starts, in place; true only when that is an existing threat file on the same drive.
bool ResolveAutorunCommand(QString& command, const QString& driveRoot);

// Appends each path of `from` that `into` doesn't hold yet, compared without regard to case.
void MergeUnique(const QStringList& from, QStringList& into);

// True for a file that the examination moves aside: an ".inf" file or a Linux autorun file by name.
bool IsMovedAsideKind(const QString& path);

// True when the drive holds its autorun file under its own name or moved aside (name + suffix).
bool AutorunPresent(const QString& autorunPath, const QString& suffix);

// Moves the autorun file aside to `renameTarget`, out of the way of anything that looks for it.
bool NeutraliseAutorun(const QString& autorunPath, const QString& renameTarget, const QString& suffix);

}  // namespace pylondex
