#pragma once
// The USB storage locks made real on Linux, where nothing reads the policy values of the hive. One
// udev rules file of this program says what becomes of the USB storage block devices (the disks and
// partitions on the USB bus) as they appear:
//   read-only: the kernel refuses every write to the device (blockdev --setro), and udisks mounts it
//     read-only and refuses to mount it for writing;
//   hidden: udisks hides the device from the desktop, never mounts it by itself, and mounts it for
//     an administrator only.
// With nothing locked the file is removed. No other file is ever written or removed.
#include <QByteArray>
#include <QString>

#include "protect/usb_storage_policy.h"

namespace pylondex {

// The rules folder + "99-pylondex-usb-storage.rules": read after the rules of udisks itself, so
// that the values set here are the ones that count.
QString UsbStorageRulesFile();

// The file's text for a policy; empty when nothing is locked.
QByteArray UsbStorageRulesText(const UsbStoragePolicy& policy);

// Brings the file in line with the policy values now in the hive: replaced atomically (the rules
// folder made when missing), or removed when nothing is locked. False when that failed.
bool WriteUsbStorageRules();

// Asks udev to read its rules again and to replay the events of the block devices, so that the
// devices present follow the file at once: "udevadm control --reload", then "udevadm trigger
// --subsystem-match=block --action=change". False when there is no udevadm (FindSystemProgram) or a
// call failed; the rules then take effect as devices are plugged in.
bool ReloadUdevRules();

}  // namespace pylondex
