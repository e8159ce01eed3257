#pragma once
// A USB service of a test's own over a fixture system, with a recording folder opener.
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

#include "tests/support/fixture_drive.h"
#include "usb/usb_service.h"

namespace pylondex::testing {

// The folders handed to the opener, in order; safe from any thread.
class OpenedFolders {
 public:
  platform::FolderOpener Opener();
  QStringList Folders() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  QStringList folders_;
};

// A service over `system`'s mount table and sysfs tree; safe open goes to `opened` when given.
std::shared_ptr<UsbService> MakeUsbService(const FixtureSystem& system, OpenedFolders* opened = nullptr);

// Mounts a volume, and adds its letter (as `usb`'s own drive table gives it) to the service's list.
// Answers its root.
QString AttachStick(FixtureSystem& system, UsbService& usb, const QString& label, const VolumeSpec& volume = {});

}  // namespace pylondex::testing
