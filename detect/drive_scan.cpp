#include "detect/drive_scan.h"

#include <mutex>

#include "detect/scan_walk.h"

namespace pylondex {

SignatureState ScanDriveRoots(const QStringList& roots, const std::atomic<bool>& scanning, const OnFinding& found,
                              const DriveScanOptions& options) {
  // Findings come from the walk, from clamd's answers and from the hidden checks' thread: one at a
  // time, and a receiver that has gone is remembered for all of them.
  std::mutex reporting;
  bool receiverGone = false;
  const auto report = [&](Finding finding) {
    std::lock_guard lock(reporting);
    if (!receiverGone && !found(finding)) receiverGone = true;
    return !receiverGone;
  };
  SignatureCheck signatures(
      [&](const QString& path, const QString& signature) { report({path, FindingKind::Malware, signature}); },
      options.signatureTimeout, options.clamdSocket);
  signatures.Start();
  ScanExtras extras;
  extras.risky = [&](const QString& path) { return report({path, FindingKind::Risky, {}}); };
  extras.signatures = &signatures;
  if (options.fileSeen) {
    extras.fileSeen = [&] {
      std::lock_guard lock(reporting);
      options.fileSeen();
    };
  }
  extras.hiddenOnAThread = options.hiddenOnAThread;
  for (const QString& root : roots) {
    if (!scanning.load(std::memory_order_relaxed)) break;
    if (!WalkDrive(root, scanning, [&](const QString& path) { return report({path, FindingKind::Threat, {}}); },
                   extras)) {
      break;
    }
  }
  return signatures.Finish();
}

}  // namespace pylondex
