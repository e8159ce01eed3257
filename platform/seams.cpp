/*
 * Resolves where the platform layer finds system files and folders: a test variable read through
 * PYLONDEX_TEST_VARIABLE wins when set and non-empty, else the fixed system path is used. In the
 * package build that macro gives an empty string, so only the fixed paths are used there. User
 * folders come from HOME and the XDG variables instead, which are read in every build.
 */
#include "platform/seams.h"

#include <QDir>
#include <QtGlobal>

#include "platform/test_seams.h"

namespace pylondex::platform {

namespace {
// An empty value counts as unset, so a variable set to nothing falls back like a missing one.
QString OrFallback(const QString& value, const QString& fallback) { return value.isEmpty() ? fallback : value; }

QString WithoutTrailingSlash(QString folder) {
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder;
}

QString XdgFolder(const char* name, const QString& underHome) {
  const QString value = qEnvironmentVariable(name);
  // A relative value is dropped, so XDG_CONFIG_HOME=conf yields HomeFolder() + "/.config".
  if (value.startsWith(QLatin1Char('/'))) return WithoutTrailingSlash(value);
  return HomeFolder() + underHome;
}
}  // namespace

QString MountInfoPath() {
  return OrFallback(PYLONDEX_TEST_VARIABLE("PYLONDEX_MOUNTINFO"), QStringLiteral("/proc/self/mountinfo"));
}

QString SysfsRoot() {
  return WithoutTrailingSlash(OrFallback(PYLONDEX_TEST_VARIABLE("PYLONDEX_SYSFS"), QStringLiteral("/sys")));
}

QString JournalSocketPath() {
  return OrFallback(PYLONDEX_TEST_VARIABLE("PYLONDEX_JOURNAL_SOCKET"), QStringLiteral("/run/systemd/journal/socket"));
}

QString StationConfigPath() {
  return OrFallback(PYLONDEX_TEST_VARIABLE("PYLONDEX_STATION_CONFIG"), QStringLiteral("/etc/pylondex/station.conf"));
}

QString HomeFolder() { return WithoutTrailingSlash(OrFallback(qEnvironmentVariable("HOME"), QDir::homePath())); }

QString ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")); }

QString DataHome() { return XdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share")); }

QString CacheHome() { return XdgFolder("XDG_CACHE_HOME", QStringLiteral("/.cache")); }

QStringList ConfigDirs() {
  QStringList folders;
  // "/etc/a/:rel::/opt/b" gives /etc/a and /opt/b; empty and relative entries are dropped.
  for (const QString& folder : qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (folder.startsWith(QLatin1Char('/'))) folders.append(WithoutTrailingSlash(folder));
  if (folders.isEmpty()) folders.append(QStringLiteral("/etc/xdg"));
  return folders;
}

QString MachineHiveFolder() {
  return WithoutTrailingSlash(
      OrFallback(PYLONDEX_TEST_VARIABLE("PYLONDEX_MACHINE_HIVE_DIR"), QStringLiteral("/var/lib/pylondex")));
}

QString UdevRulesFolder() {
  return WithoutTrailingSlash(
      OrFallback(PYLONDEX_TEST_VARIABLE("PYLONDEX_UDEV_RULES_DIR"), QStringLiteral("/etc/udev/rules.d")));
}

bool ProtectedChangesInProcess() {
  // Only the exact value in-process turns this on; any other value leaves it off.
  return PYLONDEX_TEST_VARIABLE("PYLONDEX_PROTECTED_CHANGES") == QLatin1String("in-process");
}

QString DconfFolder() {
  return WithoutTrailingSlash(OrFallback(PYLONDEX_TEST_VARIABLE("PYLONDEX_DCONF_DIR"), QStringLiteral("/etc/dconf")));
}

}  // namespace pylondex::platform
