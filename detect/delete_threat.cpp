#include "detect/delete_threat.h"

#include <algorithm>
#include <climits>

#include "detect/autorun.h"
#include "detect/threat_rules.h"
#include "platform/files/file_api.h"
#include "platform/files/file_on_drive.h"
#include "platform/files/file_stream.h"
#include "platform/files/native_path.h"
#include "platform/log.h"
#include "quarantine/store.h"

namespace pylondex {

bool ResolveThreatPath(QString& path, const QString& renameSuffix) {
  // The file is opened under its real letter case; the path may spell it differently.
  if (platform::FileExists(path)) {
    path = platform::FindPath(path);
    return true;
  }
  if (!IsMovedAsideKind(path)) return false;
  const QString movedAside = path + renameSuffix;
  if (!platform::FileExists(movedAside)) return false;
  path = platform::FindPath(movedAside);
  return true;
}

bool DeleteThreat(const QString& path, const QStringList& driveRoots, const QString& quarantinePath) {
  if (path.isEmpty()) return false;
  // The scan walks folder by folder and so finds files deeper than any path reaches. Such a path
  // can't be looked up (it would pass for gone), nor could its copy name the place to restore to:
  // the file stays, and fails.
  if (platform::NativePath(path).size() >= PATH_MAX) {
    qCInfo(lcBackground) << "Not deleted: its path is longer than the system takes:" << path.left(200);
    return false;
  }
  // A path that lies on no attached drive can't be known to be gone: its stick went away, or came
  // back at another place, and the file may well be on it still.
  if (std::none_of(driveRoots.begin(), driveRoots.end(), [&](const QString& root) { return platform::IsBelowRoot(root, path); })) {
    qCInfo(lcBackground) << "Not deleted: its drive is not attached where it was:" << path;
    return false;
  }
  QString resolved = path;
  if (!ResolveThreatPath(resolved, kRenameSuffix.toString())) return true;  // nothing there: nothing touched
  return QuarantineAndDelete(resolved, driveRoots, quarantinePath);
}

bool QuarantineAndDelete(const QString& resolved, const QStringList& driveRoots, const QString& quarantinePath) {
  platform::FileOnDrive file;
  for (const QString& root : driveRoots) {
    if (file.Open(root, resolved)) break;
  }
  platform::FileStream content;
  if (!file.IsOpen() || !file.OpenForReading(content)) {
    qCInfo(lcBackground) << "Not deleted: not a file reached through real folders of a drive:" << resolved;
    return false;
  }

  // A threat is deleted only once its copy is safe. A quarantine file itself needs no second copy.
  QString copy;
  const int copied = QuarantineCopy(content, resolved, copy, quarantinePath);
  content.Close();
  if (copied != convert::kWritten && copied != convert::kAlreadyQuarantined) {
    qCInfo(lcBackground) << "Not deleted: its quarantine copy could not be written (" << copied << "):" << resolved;
    return false;
  }

  file.SetAttributes(platform::attr::kNormal);
  if (file.Remove()) return true;
  // The threat is still in place; a later attempt writes a fresh copy, so this one would only pile up.
  qCInfo(lcBackground) << "Not deleted: the drive refused, or the file changed meanwhile:" << resolved;
  if (!copy.isEmpty()) platform::DeleteFile(copy);
  return false;
}

}  // namespace pylondex
