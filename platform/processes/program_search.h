#pragma once
// Finding a program as the desktop's session finds one (GLib's g_find_program_in_path), to tell
// whether an autostart entry's TryExec program is there. Nothing is run.
#include <QString>

namespace pylondex::platform {

// True when `program` names an executable file that is not a folder: a name with a "/" as it is
// (relative to `workingFolder` unless absolute), any other name in one of the folders of
// `searchPath` (":"-separated, in the form of PATH; an empty entry stands for `workingFolder`).
bool SessionFindsProgram(const QString& program, const QString& searchPath, const QString& workingFolder);

}  // namespace pylondex::platform
