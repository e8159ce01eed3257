#pragma once
// The examination of attached drives: the autorun files (autorun.inf and the Linux ones), the files
// they start or open, the hidden program files and the launchers in each drive's root.
#include <QString>
#include <QStringList>

namespace pylondex {

namespace platform {
class DriveTable;
}

// Examines the drives of `letters` (letters of `drives`) into `threats` (emptied first unless there are no letters).
// Answers true when at least one drive held an autorun file.
bool ExamineDrives(const platform::DriveTable& drives, QStringList& threats, const QString& suffix,
                  const QString& letters);

}  // namespace pylondex
