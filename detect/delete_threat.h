#pragma once
// Deleting a threat: always through the quarantine, so that it can be restored.
#include <QString>

namespace pylondex {

// Quarantines and deletes one threat. True when the file is gone (deleted now, or no longer there).
// A row that still names an autorun.inf moved aside (autorun.inf.ren) deletes the moved file.
bool DeleteThreat(const QString& path);

}  // namespace pylondex
