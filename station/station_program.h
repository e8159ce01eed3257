#pragma once
// The cleaning station's life on its event loop: the sticks present at the start and every USB
// volume that is mounted later are cleaned; with udisks2, USB file systems that nobody mounts are
// mounted here (after leaving a desktop its chance), cleaned and unmounted again.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

#include "platform/drives/mount_watch.h"

namespace pylondex {

class CleaningStation;
class UsbService;
namespace platform {
class UdisksClient;
}

class StationProgram : public QObject {
  Q_OBJECT
 public:
  // `usb` is the station's USB service, whose drive table is watched; `udisks` may be null: then
  // the station only cleans what others mount.
  StationProgram(CleaningStation& station, UsbService& usb, platform::UdisksClient* udisks, QObject* parent = nullptr);
  ~StationProgram() override;

  // Starts watching the mount table and cleans the sticks already mounted. False when the mount
  // table can't be watched.
  bool Start();

 signals:
  // A batch of sticks has been cleaned (and unmounted again where the station mounted them).
  void Cleaned();

 private:
  void OnArrival(quint32 unitMask);
  void CleanLetters(const QString& letters);
  void MountUnmounted();

  CleaningStation& station_;
  UsbService& usb_;
  platform::UdisksClient* udisks_;
  std::unique_ptr<platform::MountWatch> watch_;
  QTimer mountDelay_;
  QHash<QString, QString> mountedHere_;  // the udisks object by the mount point the station made
  QSet<QString> tried_;                  // objects mounted (or tried) once: never again while they stay
  bool udisksAnswered_ = false;          // said once, at udisks2's first list
};

}  // namespace pylondex
