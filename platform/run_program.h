#pragma once
// Running a system program to its end: with the program's own environment, its output thrown away,
// and a time limit after which it is killed.
#include <QString>
#include <QStringList>

namespace pylondex::platform {

// The program's full path from PATH, or empty when it is not there (or not executable).
QString FindProgramOnPath(const QString& name);

// Runs `program` (a full path) with `arguments` and waits for it; true only when it exited with 0
// within `timeoutMs`. A program still running then is killed and answers false.
bool RunProgram(const QString& program, const QStringList& arguments, int timeoutMs);

}  // namespace pylondex::platform
