#pragma once
// Where the platform layer looks at the system. In a test build each place can be redirected by an
// environment variable, so the real code runs against fixtures; the package's build reads none of
// them (platform/test_seams.h).
#include <QString>
#include <QStringList>

namespace pylondex::platform {

// PYLONDEX_MOUNTINFO, else /proc/self/mountinfo.
QString MountInfoPath();
// PYLONDEX_SYSFS, else /sys (no trailing slash).
QString SysfsRoot();

// The user's home: $HOME, else the account's home.
QString HomeFolder();
// XDG base folders, without a trailing slash: $XDG_CONFIG_HOME or ~/.config, $XDG_DATA_HOME or
// ~/.local/share (a relative value is ignored, as the XDG rules say).
QString ConfigHome();
QString DataHome();
// $XDG_CACHE_HOME or ~/.cache, the same way: where browsers keep their disk caches.
QString CacheHome();

// $XDG_CONFIG_DIRS (absolute entries only, in order, without trailing slashes), else /etc/xdg.
QStringList ConfigDirs();
// The folder of the machine-wide registry hive: PYLONDEX_MACHINE_HIVE_DIR, else /var/lib/pylondex
// (no trailing slash).
QString MachineHiveFolder();
// The folder of the machine's own udev rules: PYLONDEX_UDEV_RULES_DIR, else /etc/udev/rules.d (no
// trailing slash).
QString UdevRulesFolder();

// The system journal's native socket: PYLONDEX_JOURNAL_SOCKET, else /run/systemd/journal/socket.
QString JournalSocketPath();
// The cleaning station's settings: PYLONDEX_STATION_CONFIG, else /etc/pylondex/station.conf.
QString StationConfigPath();

// PYLONDEX_PROTECTED_CHANGES=in-process: the program makes the protected changes itself, as far as
// its own rights go, instead of asking the privileged helper (tests without a system bus).
bool ProtectedChangesInProcess();

// The system's dconf folder, where machine-wide desktop defaults and their locks are kept:
// PYLONDEX_DCONF_DIR, else /etc/dconf (no trailing slash).
QString DconfFolder();

}  // namespace pylondex::platform
