#include "station/station_program.h"

#include "platform/drives/drive_table.h"
#include "platform/drives/udisks.h"
#include "platform/drives/usb_drives.h"
#include "platform/journal.h"
#include "station/cleaning_station.h"
#include "usb/usb_service.h"

namespace pylondex {

StationProgram::StationProgram(CleaningStation& station, UsbService& usb, platform::UdisksClient* udisks, QObject* parent)
    : QObject(parent), station_(station), usb_(usb), udisks_(udisks) {
  mountDelay_.setSingleShot(true);
  mountDelay_.setInterval(station_.Settings().mountDelayMs);
  connect(&mountDelay_, &QTimer::timeout, this, &StationProgram::MountUnmounted);
  watch_ = std::make_unique<platform::MountWatch>(usb_.Drives(), [this](quint32 mask) {
    // The watch's thread only hands the arrival over: the work is done on the station's thread.
    QMetaObject::invokeMethod(this, [this, mask] { OnArrival(mask); }, Qt::QueuedConnection);
  });
}

StationProgram::~StationProgram() { watch_->Stop(); }

bool StationProgram::Start() {
  if (!watch_->Start()) {
    station_.Note(platform::priority::kError, QStringLiteral("The mount table can't be watched: no stick will be cleaned"));
    return false;
  }
  // What keeps the station from doing all of its work is said before its start record.
  station_.PrepareQuarantine();
  if (!udisks_) {
    station_.Note(platform::priority::kInfo, QStringLiteral("Mounting is off (MountSticks): only sticks that others mount are cleaned"));
  } else {
    if (!udisks_->Watch()) {
      station_.Note(platform::priority::kWarning,
                    QStringLiteral("udisks2 can't be reached: only sticks that others mount are cleaned"));
    }
    // A file system removed and plugged in again is a new object; one still there after a restart
    // of the station is tried once more.
    connect(udisks_, &platform::UdisksClient::Added, this, [this] { mountDelay_.start(); });
  }
  station_.Note(platform::priority::kInfo, QStringLiteral("Cleaning station started"));
  CleanLetters(EnumerateUsbDrives(usb_.Drives()));
  // Sticks that wait unmounted at the start have waited long enough.
  if (udisks_) QMetaObject::invokeMethod(this, &StationProgram::MountUnmounted, Qt::QueuedConnection);
  return true;
}

void StationProgram::OnArrival(quint32 unitMask) { CleanLetters(LettersFromUnitMask(usb_.Drives(), unitMask)); }

void StationProgram::CleanLetters(const QString& letters) {
  if (letters.isEmpty()) return;
  const std::vector<StickOutcome> outcomes = station_.Clean(letters);
  for (const StickOutcome& outcome : outcomes) {
    const auto it = mountedHere_.find(outcome.root);
    if (it == mountedHere_.end() || !udisks_) continue;
    QString error;
    if (udisks_->Unmount(it.value(), error)) {
      station_.Note(platform::priority::kInfo, QStringLiteral("Stick unmounted again: %1").arg(outcome.root));
    } else {
      station_.Note(platform::priority::kWarning, QStringLiteral("Stick %1 could not be unmounted: %2").arg(outcome.root, error));
    }
    mountedHere_.erase(it);
  }
  emit Cleaned();
}

void StationProgram::MountUnmounted() {
  platform::UdisksObjects objects;
  QString error;
  if (!udisks_->Objects(objects, error)) {
    station_.Note(platform::priority::kWarning, QStringLiteral("udisks2 did not list its file systems: %1").arg(error));
    return;
  }
  if (!udisksAnswered_) {
    udisksAnswered_ = true;
    station_.Note(platform::priority::kInfo, QStringLiteral("udisks2 answers: USB file systems that nobody mounts are mounted here"));
  }
  QSet<QString> present;
  for (const platform::UdisksFilesystem& filesystem : platform::UdisksFilesystems(objects)) {
    present.insert(filesystem.object);
    if (!filesystem.usb || filesystem.ignored || !filesystem.mountPoints.isEmpty()) continue;
    if (tried_.contains(filesystem.object)) continue;
    tried_.insert(filesystem.object);
    QString mountPoint;
    if (!udisks_->Mount(filesystem.object, mountPoint, error)) {
      station_.Note(platform::priority::kWarning, QStringLiteral("Stick %1 could not be mounted: %2").arg(filesystem.device, error));
      continue;
    }
    // The mount table's watch sees the new volume and cleans it; it is unmounted after that.
    mountedHere_.insert(mountPoint, filesystem.object);
    station_.Note(platform::priority::kInfo, QStringLiteral("Stick %1 mounted at %2 to be cleaned").arg(filesystem.device, mountPoint));
  }
  // Objects gone (a stick pulled out) may come back under the same name: they are tried again then.
  tried_.intersect(present);
}

}  // namespace pylondex
