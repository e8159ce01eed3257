#pragma once
// Running a system program to its end: with the program's own environment, its output thrown away,
// and a time limit after which it is killed.
#include <QString>
#include <QStringList>

namespace pylondex::platform {

// The program's full path from PATH: the first executable regular file of that name that nobody
// but root or this user can change (neither the file nor its folder writable by others), so that a
// program started with rights never runs what someone else put there. Without PATH, the system's
// folders /usr/sbin, /usr/bin, /sbin and /bin. Empty when there is none.
QString FindProgramOnPath(const QString& name);

// Runs `program` (a full path) with `arguments` and waits for it; true only when it exited with 0
// within `timeoutMs`. A program still running then is killed and answers false.
bool RunProgram(const QString& program, const QStringList& arguments, int timeoutMs);

}  // namespace pylondex::platform
