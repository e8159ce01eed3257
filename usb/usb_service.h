#pragma once
// The work on USB drives, with or without a window: the drive table and the list of attached USB
// drives, the examination lock, the result of the last examination that found threats, and the
// flows that use them (the arrival examination, the scan, the deletion of listed threats and safe
// open). Each flow runs on the thread that calls it, or on one of the service's own workers through
// its Start... twin, and tells whoever listens through the signals below: a window connects them
// and gets them on its own thread (queued by Qt), a program without one connects them directly.
//
// Lock order: the drive-list lock (inside UsbDriveList) is let go before the examination lock is
// taken or tried, and never taken while the examination lock is waited for. The examination lock
// is waited for only by the arrival examination; every other flow only tries it and reports Busy.
// It is never waited for on the window's thread. The result's own lock is held only to read or
// change the result, with nothing else taken under it.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "detect/arrival_signatures.h"
#include "detect/signature_check.h"
#include "platform/desktop/folder_opener.h"
#include "platform/drives/drive_table.h"
#include "platform/drives/usb_drives.h"
#include "platform/processes/worker_threads.h"

namespace pylondex {

// The flows, as the signals name them.
enum class UsbFlow {
  Examination,       // the arrival examination (its automatic deletion too)
  Scan,              // the scan
  DeleteResultRows,  // deleting rows of the last examination's result
  DeleteScanRows,    // deleting rows of a scan's findings
  SafeOpen,          // safe open
};

// What the last examination that found threats found.
struct ExaminationResult {
  QString letters;         // the drives examined
  QStringList threats;     // the rules' threats, then the ones clamd knows
  SignatureNames signatures;  // what clamd named, by path
};

// One file the scan lists.
struct ScanFound {
  enum class Kind { Threat, Risky };
  QString path;
  Kind kind = Kind::Threat;
  QString signature;  // what clamd named it; empty for the rules' findings
};

// Threats to delete, by the row each stands in, in the order given.
struct RowsToDelete {
  std::vector<int> rows;
  QStringList paths;  // the path of each of `rows`
  // The folders below which they may lie; none: the roots of the attached USB drives.
  QStringList roots = {};
};

struct RowOutcome {
  int row = 0;
  bool deleted = false;
};

struct ScanOptions {
  // After the walk the drives stay held this long (a window's animation plays on meanwhile).
  std::chrono::milliseconds settleTime{0};
  // The bound on each wait for clamd.
  std::chrono::milliseconds signatureTimeout = kSignatureTimeout;
  // The folders to walk, each as a drive of its own; none: every attached USB drive.
  QStringList roots = {};
};

struct UsbServiceSetup {
  // The mount table and the sysfs tree the drive table reads.
  QString mountInfoPath;
  QString sysfsRoot;
  // Shows a drive's root in a file manager; none: safe open opens nothing.
  platform::FolderOpener opener;
  // Added to the names of autorun files that the examination moves aside.
  QString renameSuffix;
  // Whether the arrival examination deletes what it finds.
  bool automaticDeletion = false;
  // Whether the arrival examination also hands the roots' files to clamd (when it runs).
  bool signatureChecks = true;
  // The quarantine folder every deletion copies into (a service's own, GetQuarantineFolderAt);
  // empty: the user's quarantine.
  QString quarantineFolder{};
};

class UsbService : public QObject {
  Q_OBJECT
 public:
  explicit UsbService(UsbServiceSetup setup, QObject* parent = nullptr);
  UsbService(const UsbService&) = delete;
  UsbService& operator=(const UsbService&) = delete;
  // Stops a scan and waits for every flow started on the service's workers.
  ~UsbService() override;

  platform::DriveTable& Drives() { return drives_; }
  UsbDriveList& DriveList() { return list_; }

  // The letters of the attached USB drives now (pruned).
  QString AttachedDrives() { return list_.PrunedCopy(); }
  // Adds the USB drives of a volume arrival's unit mask to the list; answers the letters added
  // (empty when none was a USB drive: then nothing is to be examined).
  QString AddArrival(quint32 unitMask);
  // Adds drives found otherwise (those present at start-up).
  void AddDrives(const QString& letters) { list_.Merge(letters); }

  void SetAutomaticDeletion(bool on) { automaticDeletion_ = on; }
  bool AutomaticDeletion() const { return automaticDeletion_; }

  // The result of the last examination that found threats, and whether each of its threats is gone.
  ExaminationResult LastResult() const;
  // True when no threat of the last result is left (also when there is none).
  bool LastResultCleared() const;

  // The flows, on the calling thread (never the window's: the examination waits for its lock).
  //
  // Examination: the drives of the list under the examination lock, waiting for it.
  // ExaminationStarted once the lock is held; with threats, ExaminationFound and, when automatic
  // deletion is on, RowsDeleted for each of them; then ExaminationFinished.
  void Examine();
  // Scan: tries the lock (Busy otherwise), ScanStarted, ScanFound as files are found, ScanFinished.
  // StopScan ends the walk at its next entry and cuts the settle time short.
  void Scan(const ScanOptions& options = {});
  void StopScan();
  // Deletion of `rows` (flow DeleteResultRows or DeleteScanRows): tries the lock (Busy
  // otherwise), RowsDeleted as outcomes come, DeletionFinished. Only files below the rows' roots
  // (the attached drives' by default) are touched.
  void DeleteRows(UsbFlow flow, const RowsToDelete& rows);
  // Safe open: SafeOpenRefused while a threat of the last result is left; tries the lock (Busy
  // otherwise); hands each attached drive's root to the opener; SafeOpened with the roots opened.
  void SafeOpen();

  // The same on one of the service's workers; each returns at once.
  void StartExamination();
  void StartScan(const ScanOptions& options = {});
  void StartDeletion(UsbFlow flow, RowsToDelete rows);
  void StartSafeOpen();

  // The program is ending (also when the application is about to quit): a scan's walk ends at its
  // next entry and every settle time from now on is cut short. Returns at once.
  void Stop();
  // Stop, then waits for the service's workers.
  void Shutdown();

  // The lock every flow takes. Held by a caller, every flow but the examination reports Busy and
  // the examination waits.
  std::mutex& ExaminationLock() { return examinationLock_; }

 signals:
  void Busy(pylondex::UsbFlow flow);

  void ExaminationStarted();
  void ExaminationFound(const pylondex::ExaminationResult& result);
  // `threatsFound`: the examination found any; `allGone`: none is left (true without threats).
  void ExaminationFinished(bool threatsFound, bool allGone);

  void ScanStarted();
  void ScanFoundFiles(const QList<pylondex::ScanFound>& found);
  void ScanFinished(pylondex::SignatureState signatures);

  void RowsDeleted(pylondex::UsbFlow flow, const QList<pylondex::RowOutcome>& outcomes);
  // `allDeleted`: every row's threat is gone.
  void DeletionFinished(pylondex::UsbFlow flow, bool allDeleted);

  void SafeOpenRefused();
  void SafeOpened(const QStringList& roots);

 private:
  // The scan, with `scanning_` already set.
  void RunScan(const ScanOptions& options);
  // Deletes `rows` below `driveRoots`, reporting as `flow`; the examination lock is held.
  bool DeleteHeld(UsbFlow flow, const RowsToDelete& rows, const QStringList& driveRoots);
  void NoteGone(const RowsToDelete& rows, const QList<RowOutcome>& outcomes);
  void WaitSettleTime(std::chrono::milliseconds time);

  platform::DriveTable drives_;
  UsbDriveList list_;
  const platform::FolderOpener opener_;
  const QString renameSuffix_;
  std::atomic<bool> automaticDeletion_;
  const bool signatureChecks_;
  const QString quarantineFolder_;

  std::mutex examinationLock_;

  mutable std::mutex resultMutex_;
  ExaminationResult lastResult_;  // guarded by resultMutex_
  std::vector<bool> gone_;        // guarded by resultMutex_; one per threat of lastResult_

  // Set while a walk may go on; StopScan clears it and the walk reads it before each entry.
  std::atomic<bool> scanning_{false};
  std::mutex settleMutex_;
  std::condition_variable settleWake_;
  bool stopped_ = false;  // guarded by settleMutex_: the program is ending, settle times end at once

  WorkerThreads workers_;
};

}  // namespace pylondex

Q_DECLARE_METATYPE(pylondex::UsbFlow)
Q_DECLARE_METATYPE(pylondex::ExaminationResult)
Q_DECLARE_METATYPE(pylondex::ScanFound)
Q_DECLARE_METATYPE(pylondex::RowOutcome)
Q_DECLARE_METATYPE(pylondex::SignatureState)
