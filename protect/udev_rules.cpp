#include "protect/udev_rules.h"

#include <errno.h>
#include <unistd.h>

#include <QDir>

#include "platform/files/atomic_file.h"
#include "platform/log.h"
#include "platform/processes/run_program.h"
#include "platform/seams.h"

namespace pylondex {

namespace {

constexpr int kUdevadmTimeoutMs = 10000;

// Every rule matches the same devices: disks and partitions that hang below a USB controller, as
// they are added and whenever their events are replayed.
constexpr char kUsbStorage[] =
    R"(ACTION=="add|change", SUBSYSTEM=="block", ENV{DEVTYPE}=="disk|partition", SUBSYSTEMS=="usb", )";

constexpr char kHeader[] =
    "# Keldrum Guardian: the USB storage locks of its data-protection page. The program writes this\n"
    "# file when a lock is switched and removes it when both are open; changes made here are lost.\n";

// The kernel's read-only flag on the device, and read-only mounts by udisks: its default options
// hold "ro" and the options it allows leave out "rw".
constexpr char kReadOnlyRules[] =
    "RUN+=\"/sbin/blockdev --setro $devnode\"\n"
    "ENV{UDISKS_MOUNT_OPTIONS_DEFAULTS}=\"ro\", "
    "ENV{UDISKS_MOUNT_OPTIONS_ALLOW}=\"ro,exec,noexec,nodev,nosuid,atime,noatime,nodiratime,relatime,strictatime,"
    "lazytime,sync,dirsync,noload,acl,nosymfollow\"\n";

// Hidden from the desktop, never mounted by udisks on its own, and counted as a system device, which
// only an administrator may mount.
constexpr char kHiddenRules[] = "ENV{UDISKS_IGNORE}=\"1\", ENV{UDISKS_AUTO}=\"0\", ENV{UDISKS_SYSTEM}=\"1\"\n";

// Each line of `rules` behind the device match.
QByteArray ForUsbStorage(const char* rules) {
  QByteArray text;
  for (const QByteArray& line : QByteArray(rules).split('\n')) {
    if (!line.isEmpty()) text += kUsbStorage + line + '\n';
  }
  return text;
}

bool RemoveRulesFile(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  return ::unlink(native.constData()) == 0 || errno == ENOENT;
}

}  // namespace

QString UsbStorageRulesFile() { return platform::UdevRulesFolder() + QStringLiteral("/99-pylondex-usb-storage.rules"); }

QByteArray UsbStorageRulesText(const UsbStoragePolicy& policy) {
  if (!policy.readOnly && !policy.hidden) return {};
  QByteArray text = kHeader;
  if (policy.readOnly) text += ForUsbStorage(kReadOnlyRules);
  if (policy.hidden) text += ForUsbStorage(kHiddenRules);
  return text;
}

bool WriteUsbStorageRules() {
  const QByteArray text = UsbStorageRulesText(ReadUsbStoragePolicy());
  const QString file = UsbStorageRulesFile();
  if (text.isEmpty()) return RemoveRulesFile(file);
  return QDir().mkpath(platform::UdevRulesFolder()) && platform::ReplaceFileContents(file, text);
}

bool ReloadUdevRules() {
  const QString udevadm = platform::FindSystemProgram(QStringLiteral("udevadm"));
  if (udevadm.isEmpty()) return false;
  const bool reloaded = platform::RunProgram(udevadm, {QStringLiteral("control"), QStringLiteral("--reload")}, kUdevadmTimeoutMs) &&
                        platform::RunProgram(udevadm,
                                             {QStringLiteral("trigger"), QStringLiteral("--subsystem-match=block"),
                                              QStringLiteral("--action=change")},
                                             kUdevadmTimeoutMs);
  if (!reloaded) qCWarning(lcBackground) << "udev did not reload the USB storage rules";
  return reloaded;
}

}  // namespace pylondex
