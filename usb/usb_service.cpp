#include "usb/usb_service.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>

#include "detect/drive_scan.h"
#include "detect/examination.h"
#include "detect/threat_deletion.h"
#include "platform/files/clamd_client.h"
#include "platform/processes/hand_over_batches.h"

namespace pylondex {

namespace {

// The metatypes travel through queued connections; registered once, before any is made.
[[maybe_unused]] const bool kRegistered = [] {
  qRegisterMetaType<UsbFlow>();
  qRegisterMetaType<ExaminationResult>();
  qRegisterMetaType<ScanFound>();
  qRegisterMetaType<QList<ScanFound>>();
  qRegisterMetaType<RowOutcome>();
  qRegisterMetaType<QList<RowOutcome>>();
  qRegisterMetaType<SignatureState>();
  return true;
}();

}  // namespace

UsbService::UsbService(UsbServiceSetup setup, QObject* parent)
    : QObject(parent),
      drives_(std::move(setup.mountInfoPath), std::move(setup.sysfsRoot)),
      list_(drives_),
      opener_(std::move(setup.opener)),
      renameSuffix_(std::move(setup.renameSuffix)),
      automaticDeletion_(setup.automaticDeletion),
      signatureChecks_(setup.signatureChecks),
      quarantineFolder_(std::move(setup.quarantineFolder)) {
  // A walk of a large drive, or the wait after it, must not hold up the end of the program.
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &UsbService::Stop, Qt::DirectConnection);
}

UsbService::~UsbService() { Shutdown(); }

void UsbService::Stop() {
  scanning_ = false;
  {
    std::lock_guard lock(settleMutex_);
    stopped_ = true;
  }
  settleWake_.notify_all();
}

void UsbService::Shutdown() {
  Stop();
  workers_.JoinAll();
}

QString UsbService::AddArrival(quint32 unitMask) {
  const QString letters = LettersFromUnitMask(drives_, unitMask);
  list_.Merge(letters);
  return letters;
}

ExaminationResult UsbService::LastResult() const {
  std::lock_guard lock(resultMutex_);
  return lastResult_;
}

bool UsbService::LastResultCleared() const {
  std::lock_guard lock(resultMutex_);
  for (const bool gone : gone_) {
    if (!gone) return false;
  }
  return true;
}

void UsbService::Examine() {
  // The list was merged just before; earlier drives still attached are examined again with the
  // new one. The drive-list lock is let go before the examination lock.
  const QString letters = list_.Copy();
  std::lock_guard examination(examinationLock_);
  emit ExaminationStarted();

  ExaminationResult result{letters, {}, {}};
  ExamineDrives(drives_, result.threats, renameSuffix_, letters);
  // Known malware comes after the rules and after the start is told: a slow clamd only delays the result.
  if (signatureChecks_) CheckArrivalSignatures(drives_, letters, result.threats, result.signatures);

  if (result.threats.isEmpty()) {
    emit ExaminationFinished(false, true);
    return;
  }
  {
    std::lock_guard lock(resultMutex_);
    lastResult_ = result;
    gone_.assign(static_cast<size_t>(result.threats.size()), false);
  }
  emit ExaminationFound(result);
  bool allGone = false;
  if (automaticDeletion_) {
    RowsToDelete rows{std::vector<int>(static_cast<size_t>(result.threats.size())), result.threats};
    for (size_t row = 0; row < rows.rows.size(); ++row) rows.rows[row] = static_cast<int>(row);
    allGone = DeleteHeld(UsbFlow::Examination, rows, DriveRoots(drives_, letters));
  }
  emit ExaminationFinished(true, allGone);
}

void UsbService::Scan(const ScanOptions& options) {
  scanning_ = true;
  RunScan(options);
}

void UsbService::RunScan(const ScanOptions& options) {
  // The drive list is copied before the examination lock is tried: the two are never held together.
  const QString letters = options.roots.isEmpty() ? list_.PrunedCopy() : QString();
  std::unique_lock examination(examinationLock_, std::try_to_lock);
  if (!examination.owns_lock()) {
    emit Busy(UsbFlow::Scan);
    return;
  }
  emit ScanStarted();

  HandOverBatches<ScanFound> batches([this](std::vector<ScanFound>&& found) {
    emit ScanFoundFiles(QList<ScanFound>(std::make_move_iterator(found.begin()), std::make_move_iterator(found.end())));
    return true;
  });
  DriveScanOptions scanOptions;
  scanOptions.signatureTimeout = options.signatureTimeout;
  scanOptions.clamdSocket = platform::ClamdSocketPath();
  const QStringList roots = options.roots.isEmpty() ? DriveRoots(drives_, letters) : options.roots;
  const SignatureState state = ScanDriveRoots(
      roots, scanning_,
      [&](const Finding& finding) {
        const ScanFound::Kind kind = finding.kind == FindingKind::Risky ? ScanFound::Kind::Risky : ScanFound::Kind::Threat;
        return batches.Add({finding.path, kind, finding.signature});
      },
      scanOptions);
  batches.Flush();

  WaitSettleTime(options.settleTime);
  scanning_ = false;
  // The lock goes before the end is told, so a request at once never finds the drives busy.
  examination.unlock();
  emit ScanFinished(state);
}

void UsbService::StopScan() { scanning_ = false; }

void UsbService::WaitSettleTime(std::chrono::milliseconds time) {
  std::unique_lock lock(settleMutex_);
  settleWake_.wait_for(lock, time, [this] { return stopped_; });
}

void UsbService::DeleteRows(UsbFlow flow, const RowsToDelete& rows) {
  // The drive list is copied before the examination lock is tried: the two are never held together.
  const QStringList driveRoots = rows.roots.isEmpty() ? DriveRoots(drives_, list_.PrunedCopy()) : rows.roots;
  std::unique_lock examination(examinationLock_, std::try_to_lock);
  if (!examination.owns_lock()) {
    emit Busy(flow);
    return;
  }
  const bool allDeleted = DeleteHeld(flow, rows, driveRoots);
  // The lock goes before the end is told, so a request at once never finds the drives busy.
  examination.unlock();
  emit DeletionFinished(flow, allDeleted);
}

bool UsbService::DeleteHeld(UsbFlow flow, const RowsToDelete& rows, const QStringList& driveRoots) {
  // Outcomes go out in batches, so a long list costs a listening window a handful of hand-overs.
  HandOverBatches<RowOutcome> batches([&](std::vector<RowOutcome>&& outcomes) {
    const QList<RowOutcome> sent(outcomes.begin(), outcomes.end());
    NoteGone(rows, sent);
    emit RowsDeleted(flow, sent);
    return true;
  });
  const bool allDeleted = DeleteThreats(
      rows.paths, driveRoots,
      [&](qsizetype index, bool deleted) { return batches.Add({rows.rows[static_cast<size_t>(index)], deleted}); },
      quarantineFolder_);
  return batches.Flush() && allDeleted;
}

void UsbService::NoteGone(const RowsToDelete& rows, const QList<RowOutcome>& outcomes) {
  // A threat of the last result is gone whichever list its deletion came from.
  std::lock_guard lock(resultMutex_);
  for (const RowOutcome& outcome : outcomes) {
    if (!outcome.deleted) continue;
    const auto place = std::find(rows.rows.begin(), rows.rows.end(), outcome.row);
    if (place == rows.rows.end()) continue;
    const QString& path = rows.paths[place - rows.rows.begin()];
    const qsizetype index = lastResult_.threats.indexOf(path);
    if (index >= 0) gone_[static_cast<size_t>(index)] = true;
  }
}

void UsbService::SafeOpen() {
  const QString letters = list_.PrunedCopy();
  if (!LastResultCleared()) {
    emit SafeOpenRefused();
    return;
  }
  std::unique_lock examination(examinationLock_, std::try_to_lock);
  if (!examination.owns_lock()) {
    emit Busy(UsbFlow::SafeOpen);
    return;
  }
  // A drive that can't be opened is passed over.
  QStringList opened;
  for (const QString& root : DriveRoots(drives_, letters)) {
    if (opener_ && platform::OpenFolder(root, opener_)) opened.append(root);
  }
  emit SafeOpened(opened);
}

void UsbService::StartExamination() {
  workers_.Start([this] { Examine(); });
}

void UsbService::StartScan(const ScanOptions& options) {
  // Set at the request, so a Stop before the worker gets going is not lost.
  scanning_ = true;
  workers_.Start([this, options] { RunScan(options); });
}

void UsbService::StartDeletion(UsbFlow flow, RowsToDelete rows) {
  workers_.Start([this, flow, rows = std::move(rows)] { DeleteRows(flow, rows); });
}

void UsbService::StartSafeOpen() {
  workers_.Start([this] { SafeOpen(); });
}

}  // namespace pylondex
