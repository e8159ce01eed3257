#pragma once
// The on-demand scan of whole drives by their roots, as the scan page runs it but without a window:
// each root's walk, launchers that are no threat of themselves listed as risky, and every other
// file handed to clamd when it answers. Each finding comes with its kind.
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>

#include "detect/signature_check.h"

namespace pylondex {

enum class FindingKind {
  Threat,   // the scan's rules call it one
  Risky,    // a launcher that is no threat of itself
  Malware,  // clamd knows it; the finding names the signature
};

struct Finding {
  QString path;
  FindingKind kind = FindingKind::Threat;
  QString signature;  // clamd's name for it; malware only
};

// One finding; answers false to end the scan (its receiver has gone).
using OnFinding = std::function<bool(const Finding& finding)>;

struct DriveScanOptions {
  std::chrono::milliseconds signatureTimeout = kSignatureTimeout;
  // Where clamd listens; empty: signature checks are off.
  QString clamdSocket;
  // Told of every regular file the walk comes to.
  std::function<void()> fileSeen;
  // Hidden attributes read on a thread of their own (ScanExtras::hiddenOnAThread): findings then
  // come in another order than the walk's.
  bool hiddenOnAThread = false;
};

// Scans the drives whose roots are `roots`, in order, while `scanning` holds. Every file is walked
// as WalkDrive walks it: no symbolic link followed, no other file system entered. Findings and
// `fileSeen` reach their receivers one at a time, though not always on the caller's thread (with
// `hiddenOnAThread`). Answers how the signature checks went; a finding
// that ends the scan leaves them as they were.
SignatureState ScanDriveRoots(const QStringList& roots, const std::atomic<bool>& scanning, const OnFinding& found,
                              const DriveScanOptions& options);

}  // namespace pylondex
