#pragma once
// One run of pylondex-scan over folders already found usable: the scan, then (with --delete) the
// deletion of every threat through the quarantine, with a line for each finding and the status
// scanners on Linux end with.
#include <QString>
#include <QStringList>

#include <cstdio>

namespace pylondex::scan {

// The exit statuses.
constexpr int kNothingFound = 0;
constexpr int kThreatsFound = 1;
constexpr int kError = 2;

struct RunOptions {
  bool json = false;
  bool remove = false;    // delete threats and malware through the quarantine; risky files stay
  bool progress = false;  // a progress line on `out`, which is a terminal
  QString clamdSocket;    // empty: no signature checks
};

// Scans `roots`, writing the findings' lines to `out` and notes on how signature checks went to
// `err`. kThreatsFound when anything was found, kError when signature checks failed, a threat
// could not be deleted or `out` could not be written; the error outranks the finding.
int RunScan(const QStringList& roots, const RunOptions& options, std::FILE* out, std::FILE* err);

// Writes "pylondex-scan: TEXT" and a line feed to `err`.
void PrintNote(std::FILE* err, const QByteArray& text);

}  // namespace pylondex::scan
