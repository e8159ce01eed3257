#pragma once
// Stand-ins for the update program in a program folder of a test: shell scripts that note each
// start, run a while in short sleeps, then write their report and end with the status given.
#include <QString>
#include <QStringList>

namespace pylondex::testing {

// Writes the stand-in `name` into `folder` (ending with "/"): it runs for `tenths` of a second,
// writes `report` ("true" or "false"; nothing when empty) as the key "update" of `reportFile` and
// ends with `exitStatus`.
bool AddUpdateStandIn(const QString& folder, const QString& name, int tenths, const QByteArray& report,
                      const QString& reportFile, int exitStatus = 0);

// The names of the stand-ins started in `folder`, in the order they started.
QStringList UpdateStandInStarts(const QString& folder);

// Ends every stand-in started in `folder`, by its process id.
void EndUpdateStandIns(const QString& folder);

}  // namespace pylondex::testing
