#pragma once
// The processes that run now, as /proc shows them.
#include <QString>
#include <QStringList>

namespace pylondex::platform {

// True while a process runs whose program file is named one of `names`, letter case ignored. A
// process's program file is its executable, or the script it runs when the kernel started an
// interpreter for it (a script's process runs the interpreter's executable, but bears the script's
// name). Processes of other users count as well: where their executable can't be looked at, the
// name the kernel gave the process and its command line tell.
bool IsProgramRunning(const QStringList& names);

}  // namespace pylondex::platform
