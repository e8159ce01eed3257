#pragma once
// Running a system program to its end: with the program's own environment, its output thrown away,
// and a time limit after which it is killed.
#include <QString>
#include <QStringList>

#include <optional>

namespace pylondex::platform {

// The program's full path from PATH: the first executable regular file of that name that nobody
// but root or this user can change (neither the file nor its folder writable by others), so that a
// program started with rights never runs what someone else put there. Without PATH, the system's
// folders /usr/sbin, /usr/bin, /sbin and /bin. Empty when there is none.
QString FindProgramOnPath(const QString& name);

// Where a system tool (gsettings, dconf, udevadm, dpkg-query, apt-cache, dpkg) is run from. A test
// build looks it up on PATH as FindProgramOnPath does, so that tests can put stand-ins first; the
// package's build looks only in the system's own folders (/usr/sbin, /usr/bin, /sbin, /bin), under
// the same rules, whatever PATH says. Empty when there is none.
QString FindSystemProgram(const QString& name);

// In the package's build run as root, PATH becomes the system's own folders alone, so that what the
// toolkit starts by name (the desktop's opener, xdg-open, and what it starts in turn) is never found
// in a folder the caller chose. Called first thing in main; does nothing in other cases.
void KeepSystemPathForRoot();

// Runs `program` (a full path) with `arguments` and waits for it; true only when it exited with 0
// within `timeoutMs`. A program still running then is killed and answers false.
bool RunProgram(const QString& program, const QStringList& arguments, int timeoutMs);

// Starts `program` (a full path) without arguments, on its own: its input from /dev/null, its output
// where this program's goes, and nothing that kills it when this program ends first. Its process id,
// or -1 when it could not be started (missing, not executable).
qint64 StartProgram(const QString& program);
// Nothing while the program started as `id` runs; once it has ended, whether it exited with 0. The
// answer is given once: the ended process is then gone.
std::optional<bool> StartedProgramEnded(qint64 id);

}  // namespace pylondex::platform
