#include "detect/drive_scan.h"

#include "detect/scan_walk.h"

namespace pylondex {

SignatureState ScanDriveRoots(const QStringList& roots, const std::atomic<bool>& scanning, const OnFinding& found,
                              const DriveScanOptions& options) {
  // clamd answers while the walk goes on, so a receiver that has gone is remembered for the walk.
  bool receiverGone = false;
  const auto report = [&](Finding finding) {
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
  extras.fileSeen = options.fileSeen;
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
