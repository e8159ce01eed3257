#pragma once
// The quarantine: every threat is copied into a scrambled ".qua" file in the user's data folder
// before it is deleted, and can be restored from there. The folder and its files are the whole state.
#include <QString>

#include "platform/files/file_stream.h"

namespace pylondex {

// Results of ConvertQuarantineFile.
namespace convert {
constexpr int kWritten = 1;
constexpr int kMissingPath = 2;
// To quarantine: the plain file can't be opened or read. From quarantine: it can't be created (the
// name is taken, its folder is missing or read-only) or written.
constexpr int kPlainFileFailed = 3;
// To quarantine: the quarantine file can't be created or written. From quarantine: it can't be opened
// or read.
constexpr int kQuarantineFileFailed = 4;
// To quarantine: the plain file is a quarantine file itself; nothing is written.
constexpr int kAlreadyQuarantined = 5;
// From quarantine: the file doesn't start with the quarantine magic.
constexpr int kNotQuarantineFile = 6;
}  // namespace convert

// Results of RestoreQuarantinedFile.
namespace restore {
constexpr int kNotRestored = 0;
constexpr int kToOrigin = 1;
constexpr int kToDesktop = 2;
}  // namespace restore

// The user data folder + "quarantine/", made when missing, readable by its owner only. False, with
// `folder` empty, when it can't be made.
bool GetQuarantineFolder(QString& folder);
// A quarantine folder of its own at the absolute `path` (a service's, outside any user's data): made
// when missing (its parent must exist), readable by its owner only. False, with `folder` empty, when
// it can't be made or isn't a real folder. `folder` ends with a slash.
bool GetQuarantineFolderAt(const QString& path, QString& folder);

// Writes a new quarantine file, in the quarantine folder, of the threat open in `threat`, whose path
// `originPath` goes into its header and names it. Never replaces an earlier quarantine file: a taken
// name gets a number. Answers a convert:: code; `copyPath` is the new file's path when it was written.
// A threat that is a quarantine file itself is not copied again (convert::kAlreadyQuarantined).
// A `quarantinePath` names a folder of its own (GetQuarantineFolderAt) instead of the user's.
int QuarantineCopy(platform::FileStream& threat, const QString& originPath, QString& copyPath,
                   const QString& quarantinePath = {});

// With `toQuarantine`, writes a new quarantine file at `quarantinePath` from the plain file; else
// writes a new plain file from the quarantine file. Never replaces an existing file, and never leaves
// a partly written one behind. Answers a convert:: code.
int ConvertQuarantineFile(const QString& plainPath, const QString& quarantinePath, bool toQuarantine);

// The path a quarantine file came from, read from its header; false when it isn't a readable
// quarantine file or the path runs beyond kMaxOriginUnits.
bool ReadQuarantineOrigin(const QString& quarantinePath, QString& origin);

// Writes the file back to where it came from or, when that is taken or gone, to the user's desktop.
// The quarantine file stays. Answers a restore:: code.
int RestoreQuarantinedFile(const QString& quarantinePath);

}  // namespace pylondex
