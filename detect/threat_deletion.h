#pragma once
// Deleting a list of threats, each through the quarantine, with every outcome reported as soon as it
// is known. Only files that lie on one of the given drives are ever touched.
#include <QString>
#include <QStringList>

#include <functional>

namespace pylondex {

namespace platform {
class DriveTable;
}

// The roots of the drives of `letters` (letters of `drives`) that are still there, in the letters' order.
QStringList DriveRoots(const platform::DriveTable& drives, const QString& letters);

// One threat's outcome by its place in the list; answers false to stop the run.
using DeletionReport = std::function<bool(qsizetype index, bool deleted)>;

// Deletes the threats in order with DeleteThreat. A threat that is no longer there counts as
// deleted. One that is there but not below one of `driveRoots` through real folders (a symbolic
// link on the way, another file system, another place altogether) is left alone and fails.
// Answers true when every threat reported deleted and no report stopped the run.
// A `quarantinePath` sends the copies into that folder instead of the user's quarantine.
bool DeleteThreats(const QStringList& threats, const QStringList& driveRoots, const DeletionReport& report,
                   const QString& quarantinePath = {});

}  // namespace pylondex
