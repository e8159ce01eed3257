#pragma once
// Deleting a threat: the one way a threat leaves a drive. The file is opened from its drive's root
// without leaving the drive, copied into the quarantine through that descriptor, and its name is
// removed only while it still leads to the very file that was copied.
#include <QString>
#include <QStringList>

namespace pylondex {

// True when there is a file to quarantine at `path` (names matched without regard to case), with
// `path` set to the file's real name. An ".inf" path or a Linux autorun file that is gone falls back
// to the file moved aside under path + suffix: rows keep naming the autorun file after the
// examination renamed it.
bool ResolveThreatPath(QString& path, const QString& renameSuffix);

// Quarantines and deletes one threat that lies on one of `driveRoots`. True when the file is gone
// (deleted now, or not there any more on its attached drive). A path below none of the roots (its
// stick pulled out, or back at another place) is not known to be gone: false. A file reached through a symbolic link or another file
// system, or lying outside the drives, or one whose copy wasn't completely written, stays (false).
// A `quarantinePath` sends the copy into that folder (a service's own) instead of the user's quarantine.
bool DeleteThreat(const QString& path, const QStringList& driveRoots, const QString& quarantinePath = {});

// The second half of DeleteThreat, for a file whose real name is known: `path` is opened from one of
// `driveRoots`, copied into the quarantine and removed. True when it was deleted; a file that isn't
// there, or can't be copied or removed, fails.
bool QuarantineAndDelete(const QString& path, const QStringList& driveRoots, const QString& quarantinePath = {});

}  // namespace pylondex
