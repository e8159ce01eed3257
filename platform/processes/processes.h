#pragma once
// The processes that run now, as /proc shows them.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pylondex::platform {

// True while a process of this user runs whose program file is named one of `names`, letter case
// ignored. A process's program file is its executable, or the script it runs when the kernel started
// an interpreter for it (a script's process runs the interpreter's executable, but bears the
// script's name); where the executable can't be looked at, the name the kernel gave the process and
// its command line tell. Other users' processes never count: nobody else can hold up this user's
// programs by running a program of that name.
bool IsProgramRunning(const QStringList& names);

// What a process's owner chose, read for IsProgramRunning. The names of `names` that a process whose
// kernel name (/proc/<pid>/comm, the first 15 bytes of a name) is `comm` may be running:
QStringList NamesForComm(const QByteArray& comm, const QStringList& names);
// and whether an argument of its command line (/proc/<pid>/cmdline, arguments ended by NULs) names
// the file of one of `names`.
bool CommandLineNamesFile(const QByteArray& commandLine, const QStringList& names);

}  // namespace pylondex::platform
