#include "detect/threat_deletion.h"

#include "detect/delete_threat.h"
#include "platform/drive_table.h"
#include "platform/file_api.h"
#include "quarantine/store.h"

namespace pylondex {

namespace {

// Whether deleting the threat could reach nothing but its own drive. The path the quarantine would
// take (the autorun file moved aside, names in their real case) is the one looked at.
bool DeletionStaysOnDrive(const QString& threat, const QStringList& driveRoots) {
  QString target = threat;
  if (!ResolveThreatPath(target, QStringLiteral(".ren"))) return true;  // nothing there: nothing touched
  for (const QString& root : driveRoots) {
    if (platform::IsFileInside(root, target)) return true;
  }
  return false;
}

}  // namespace

QStringList DriveRoots(const QString& letters) {
  const platform::DriveTable& drives = platform::DriveTable::System();
  QStringList roots;
  for (const QChar letter : letters) {
    const QString root = drives.RootOf(letter);
    if (!root.isEmpty()) roots.append(root);
  }
  return roots;
}

bool DeleteThreats(const QStringList& threats, const QStringList& driveRoots, const DeletionReport& report) {
  bool allDeleted = true;
  for (qsizetype index = 0; index < threats.size(); ++index) {
    const QString& threat = threats[index];
    const bool deleted = DeletionStaysOnDrive(threat, driveRoots) && DeleteThreat(threat);
    allDeleted = allDeleted && deleted;
    if (!report(index, deleted)) return false;
  }
  return allDeleted;
}

}  // namespace pylondex
