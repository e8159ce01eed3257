#pragma once
// The two directions of a conversion between a plain file and a quarantine file.
#include <QString>

#include <functional>

#include "platform/files/file_stream.h"

namespace pylondex {

// Makes the new quarantine file: answers its path (empty on failure) with `file` open for writing.
using CreateQuarantineTarget = std::function<QString(platform::FileStream& file)>;

// Writes the quarantine copy of the file open in `plain`, whose path `originPath` goes into the header,
// into the file that `create` makes; `written` receives its path when the answer is
// convert::kWritten. The copy is flushed to the device before that answer.
int WriteQuarantineCopy(platform::FileStream& plain, const QString& originPath, const CreateQuarantineTarget& create,
                        QString& written);

// Writes the plain file back from the quarantine file, into a new file at `plainPath`.
int WritePlainCopy(const QString& quarantinePath, const QString& plainPath);

}  // namespace pylondex
