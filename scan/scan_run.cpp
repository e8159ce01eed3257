#include "scan/scan_run.h"

#include <atomic>
#include <vector>

#include "detect/drive_scan.h"
#include "detect/threat_deletion.h"
#include "scan/finding_lines.h"
#include "scan/progress_line.h"

namespace pylondex::scan {

namespace {

// What to say of signature checks that did not go as they should, and whether the scan then
// missed files it should have checked; nothing when they went well.
struct SignatureNote {
  const char* text = nullptr;
  bool failed = false;
};

SignatureNote NoteOf(SignatureState state) {
  switch (state) {
    case SignatureState::On:
      return {};
    case SignatureState::Off:
      return {"signature checks are off: clamd does not answer", false};
    case SignatureState::TimedOut:
      return {"signature checks stopped: clamd took too long to answer", true};
    case SignatureState::NotClamd:
      return {"signature checks failed: clamd's socket does not answer as clamd", true};
    case SignatureState::Lost:
      break;
  }
  return {"signature checks stopped: clamd went away during the scan", true};
}

bool Write(std::FILE* out, const QByteArray& bytes) {
  return std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out) == static_cast<size_t>(bytes.size());
}

}  // namespace

void PrintNote(std::FILE* err, const QByteArray& text) {
  Write(err, "pylondex-scan: " + text + '\n');
  std::fflush(err);
}

int RunScan(const QStringList& roots, const RunOptions& options, std::FILE* out, std::FILE* err) {
  const auto lineOf = [&](const Finding& finding, Deletion deletion) {
    return options.json ? JsonLine(finding, deletion) : TextLine(finding, deletion);
  };
  ProgressLine progress(out, options.progress);
  bool written = true;
  const auto print = [&](const QByteArray& line) {
    progress.Clear();
    written = Write(out, line) && written;
  };

  // Without --delete each finding is told at once; with it, once its deletion has been tried.
  std::vector<Finding> findings;
  qint64 found = 0;
  DriveScanOptions scanOptions;
  scanOptions.clamdSocket = options.clamdSocket;
  scanOptions.hiddenOnAThread = true;  // nothing here depends on the findings' order
  // Counted only where the count is shown: each file would otherwise cost a lock for nothing.
  if (options.progress) scanOptions.fileSeen = [&] { progress.FileSeen(); };
  const std::atomic<bool> scanning{true};
  const SignatureState signatures = ScanDriveRoots(
      roots, scanning,
      [&](const Finding& finding) {
        ++found;
        progress.Found();
        if (options.remove) {
          findings.push_back(finding);
        } else {
          print(lineOf(finding, Deletion::NotAsked));
        }
        return true;
      },
      scanOptions);

  bool failed = false;
  if (options.remove) {
    QStringList threats;
    std::vector<size_t> threatFindings;
    for (size_t i = 0; i < findings.size(); ++i) {
      if (findings[i].kind == FindingKind::Risky) {
        print(lineOf(findings[i], Deletion::NotAsked));
        continue;
      }
      threats.append(findings[i].path);
      threatFindings.push_back(i);
    }
    if (!threats.isEmpty()) progress.Deleting(0, threats.size());
    DeleteThreats(threats, roots, [&](qsizetype index, bool deleted) {
      failed = failed || !deleted;
      print(lineOf(findings[threatFindings[static_cast<size_t>(index)]], deleted ? Deletion::Deleted : Deletion::Failed));
      progress.Deleting(index + 1, threats.size());
      return true;
    });
  }
  progress.Clear();
  written = std::fflush(out) == 0 && !std::ferror(out) && written;

  const SignatureNote note = NoteOf(signatures);
  if (note.text != nullptr) PrintNote(err, note.text);
  if (failed) PrintNote(err, "some threats could not be deleted: the drive may be read-only or full");
  if (!written) PrintNote(err, "the findings could not all be written out");
  if (failed || !written || note.failed) return kError;
  return found > 0 ? kThreatsFound : kNothingFound;
}

}  // namespace pylondex::scan
