#pragma once
// The kernel's mount table (mountinfo format), parsed into plain records.
#include <QByteArray>
#include <QString>
#include <vector>

namespace pylondex::platform {

struct MountEntry {
  unsigned major = 0;
  unsigned minor = 0;
  QString root;        // the part of the file system mounted here ("/" for the whole)
  QString mountPoint;  // escapes (\040 and the like) undone
  QString fsType;
  QString source;      // the device, "/dev/sdb1" for a block device
};

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(const QByteArray& text);

// Reads and parses the file; an unreadable file gives no entries.
std::vector<MountEntry> ReadMountTable(const QString& path);

}  // namespace pylondex::platform
