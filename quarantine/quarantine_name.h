#pragma once
// Names of quarantine files: the quarantined file's own name + ".qua", and a number before ".qua"
// when that is taken, so that an earlier quarantine file is never replaced.
#include <QString>

#include "platform/files/file_stream.h"

namespace pylondex {

// The most quarantine files kept for one file name.
constexpr int kMaxQuarantineNumber = 9999;

// The n-th quarantine name for `fileName`: "run.exe.qua" for n = 1, "run.exe (n).qua" after that. The
// name is shortened where needed (at a character boundary) so that the whole fits the 255 bytes of a
// Linux file name; the full origin path is in the file's header anyway.
QString QuarantineFileName(const QString& fileName, int number);

// Creates the first free quarantine file for `fileName` in `folder` (ending in "/"), readable by its
// owner only, into `file`, and answers its path; empty when none could be made.
QString CreateQuarantineFile(const QString& folder, const QString& fileName, platform::FileStream& file);

}  // namespace pylondex
