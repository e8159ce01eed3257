#pragma once
// The lines pylondex-scan prints for its findings: text for a person, or one JSON object per line.
// Every name on a stick is chosen by an attacker, so nothing of it reaches the output as it is
// unless it is plain printable text: a name never breaks a line, moves the cursor or turns the
// reading direction.
#include <QByteArray>
#include <QString>

#include "detect/drive_scan.h"

namespace pylondex::scan {

enum class Deletion {
  NotAsked,  // no --delete, or a finding that is not deleted (risky)
  Deleted,
  Failed,    // the file is still there: its quarantine copy or its removal failed
};

// `bytes` for a terminal or a text file: printable ASCII and well-formed, printable UTF-8 as they
// are; a backslash doubled; tab, line feed and carriage return as \t \n \r; every other byte (a
// control character, DEL, a byte that is not UTF-8, a C1 control, a direction mark or override,
// a line or paragraph separator) as \xHH.
QByteArray EscapedText(const QByteArray& bytes);

// `text` as a JSON string, quotes included, in ASCII alone: everything else as \uXXXX. A lone
// surrogate (a byte of a file name that is not UTF-8) becomes U+FFFD.
QByteArray JsonString(const QString& text);

// "PATH: threat", "PATH: risky", "PATH: malware SIGNATURE", with " (deleted)" or
// " (quarantine failed)" after it; ends with a line feed.
QByteArray TextLine(const Finding& finding, Deletion deletion);

// {"path":...,"kind":"threat"|"risky"|"malware"[,"signature":...][,"action":"deleted"|"quarantine failed"]
// [,"path_bytes":BASE64]}: the path's exact bytes in base64 when they are not UTF-8. Ends with a
// line feed.
QByteArray JsonLine(const Finding& finding, Deletion deletion);

}  // namespace pylondex::scan
