/*
 * Builds UsbService instances over a fixture system's mount table and sysfs tree. They can record
 * every folder the service asks to open, and this code attaches fixture volumes to a running
 * service.
 */
#include "tests/support/usb_fixture.h"

#include "detect/autorun.h"

namespace pylondex::testing {

platform::FolderOpener OpenedFolders::Opener() {
  // The opener keeps `this`, so OpenedFolders must outlive any service that holds it. The lock
  // lets any thread call it.
  return [this](const QString& folder) {
    std::lock_guard lock(mutex_);
    folders_.append(folder);
    return true;
  };
}

QStringList OpenedFolders::Folders() const {
  std::lock_guard lock(mutex_);
  return folders_;
}

void OpenedFolders::Clear() {
  std::lock_guard lock(mutex_);
  folders_.clear();
}

std::shared_ptr<UsbService> MakeUsbService(const FixtureSystem& system, OpenedFolders* opened) {
  UsbServiceSetup setup;
  setup.mountInfoPath = system.MountInfoPath();
  setup.sysfsRoot = system.SysfsRoot();
  if (opened) setup.opener = opened->Opener();
  setup.renameSuffix = kRenameSuffix.toString();
  return std::make_shared<UsbService>(std::move(setup));
}

QString AttachStick(FixtureSystem& system, UsbService& usb, const QString& label, const VolumeSpec& volume) {
  const QString root = system.AddVolume(label, volume);
  usb.AddDrives(QString(FixtureSystem::LetterOf(root, usb.Drives())));
  return root;
}

}  // namespace pylondex::testing
