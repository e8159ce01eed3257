/*
 * Maps drive letters to the roots of drives still present, then deletes threats one by one,
 * reporting each outcome by index; a report that answers false ends the run.
 */
#include "detect/threat_deletion.h"

#include "detect/delete_threat.h"
#include "platform/drives/drive_table.h"

namespace pylondex {

QStringList DriveRoots(const platform::DriveTable& drives, const QString& letters) {
  QStringList roots;
  for (const QChar letter : letters) {
    const QString root = drives.RootOf(letter);
    if (!root.isEmpty()) roots.append(root);
  }
  return roots;
}

bool DeleteThreats(const QStringList& threats, const QStringList& driveRoots, const DeletionReport& report,
                   const QString& quarantinePath) {
  bool allDeleted = true;
  for (qsizetype index = 0; index < threats.size(); ++index) {
    const QString& threat = threats[index];
    const bool deleted = DeleteThreat(threat, driveRoots, quarantinePath);
    // A failure doesn't stop the loop: later threats are still tried, and only the result turns
    // false.
    allDeleted = allDeleted && deleted;
    if (!report(index, deleted)) return false;
  }
  return allDeleted;
}

}  // namespace pylondex
