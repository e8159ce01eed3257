#include "tools/xdg_autostart.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include "platform/desktop/desktop_entry.h"
#include "platform/desktop/desktop_entry_writer.h"
#include "platform/files/atomic_file.h"
#include "platform/files/native_path.h"
#include "platform/processes/program_search.h"
#include "platform/seams.h"

namespace pylondex {

namespace {

const QString kSuffix = QStringLiteral(".desktop");
// The program's texts are Arabic, so are the names it shows.
const QString kLocale = QStringLiteral("ar");

QString UserFolder() { return platform::ConfigHome() + QStringLiteral("/autostart"); }

bool IsEntryFileName(const QString& name) {
  return name.endsWith(kSuffix) && name.size() > kSuffix.size() && !name.contains(QLatin1Char('/'));
}

// A symbolic link at `path` (lstat: the link itself, not what it names).
bool IsLink(const QString& path) {
  struct stat info {};
  return ::lstat(platform::NativePath(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool IsRegularFile(const QString& path) {
  struct stat info {};
  return ::lstat(platform::NativePath(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QByteArray HiddenEntry(const AutostartEntry& entry) {
  const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") +
                       platform::EscapeDesktopValue(entry.name) + QStringLiteral("\nExec=") +
                       platform::EscapeDesktopValue(entry.command) + QStringLiteral("\nHidden=true\n");
  return text.toUtf8();
}

// OnlyShowIn and NotShowIn against the session's desktops, as GLib weighs them.
bool IsShownIn(const platform::DesktopEntry& entry, const QStringList& desktops) {
  const std::optional<QStringList> onlyIn = entry.List(QStringLiteral("OnlyShowIn"));
  const std::optional<QStringList> notIn = entry.List(QStringLiteral("NotShowIn"));
  for (const QString& desktop : desktops) {
    if (onlyIn && onlyIn->contains(desktop)) return true;
    if (notIn && notIn->contains(desktop)) return false;
  }
  return !onlyIn;
}

}  // namespace

AutostartSession CurrentAutostartSession() {
  AutostartSession session;
  const QString desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
  if (!desktops.isEmpty()) session.desktops = desktops.split(QLatin1Char(':'));
  // Without PATH, GLib looks in these.
  session.searchPath = qEnvironmentVariableIsSet("PATH") ? qEnvironmentVariable("PATH") : QStringLiteral("/bin:/usr/bin:.");
  session.workingFolder = platform::HomeFolder();
  return session;
}

bool IsInEffect(const platform::DesktopEntry& entry, const AutostartSession& session) {
  if (entry.Boolean(QStringLiteral("Hidden")) == true) return false;
  if (entry.Boolean(QStringLiteral("X-GNOME-Autostart-enabled")) == false) return false;
  if (!IsShownIn(entry, session.desktops)) return false;
  const std::optional<QString> tryExec = entry.Text(QStringLiteral("TryExec"));
  return !tryExec || tryExec->isEmpty() || platform::SessionFindsProgram(*tryExec, session.searchPath, session.workingFolder);
}

QStringList AutostartFolders() {
  QStringList folders{UserFolder()};
  for (const QString& folder : platform::ConfigDirs()) folders.append(folder + QStringLiteral("/autostart"));
  return folders;
}

std::vector<AutostartEntry> AutostartEntriesInEffect(const AutostartSession& session) {
  std::vector<AutostartEntry> entries;
  QSet<QString> seen;  // file names met in a more important folder, in effect or not
  for (const QString& folder : AutostartFolders()) {
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::Name);
    for (const QString& fileName : names) {
      if (seen.contains(fileName)) continue;
      seen.insert(fileName);
      const QString path = folder + QLatin1Char('/') + fileName;
      platform::DesktopEntry desktop;
      if (!desktop.Read(path) || !IsInEffect(desktop, session)) continue;
      QString name = desktop.LocaleValue(QStringLiteral("Name"), kLocale);
      if (name.isEmpty()) name = fileName;
      entries.push_back({fileName, path, name, desktop.Value(QStringLiteral("Exec"))});
    }
  }
  return entries;
}

bool DisableAutostartEntry(const AutostartEntry& entry) {
  if (!IsEntryFileName(entry.fileName)) return false;
  const QString target = UserFolder() + QLatin1Char('/') + entry.fileName;
  // The user's own file keeps everything else it says.
  if (IsRegularFile(target)) return platform::WriteDesktopEntryKey(target, QStringLiteral("Hidden"), QStringLiteral("true"));
  // A link may name a file of the system's: the link goes, and a file of the user's own takes its place.
  if (IsLink(target) && !QFile::remove(target)) return false;
  if (!QDir().mkpath(UserFolder())) return false;
  return platform::ReplaceFileContents(target, HiddenEntry(entry));
}

}  // namespace pylondex
