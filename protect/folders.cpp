/*
 * Finds the folders the program works in: the running executable's folder, a per-user data folder
 * built one level at a time under the XDG data home, and the desktop folder read from the
 * user-dirs file. Every folder but the desktop comes back ending with "/", so callers can add file
 * names straight onto it. EnsureSubfolder is where lookup and creation meet: an existing folder is
 * taken as FindPath finds it, and a missing one is made with owner-only rights.
 */
#include "protect/folders.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/files/file_api.h"
#include "platform/files/native_path.h"
#include "platform/seams.h"

namespace pylondex {

namespace {

QString WithSlash(QString folder) {
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

}  // namespace

QString GetProgramFolder() {
  QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
  // When there is no QCoreApplication, or it answers an empty path, the kernel's link to the
  // running image gives the path.
  if (path.isEmpty()) path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  return WithSlash(QFileInfo(path).path());
}

QString EnsureSubfolder(const QString& name, const QString& parent) {
  const QString wanted = parent + name;
  const QString found = platform::FindPath(wanted);
  if (!found.isEmpty()) return WithSlash(found);
  // Mode 0700 lets only the owner list or enter the new level. mkdir makes no parents, which is
  // why GetUserDataFolder makes the base with mkpath before the first call.
  if (::mkdir(platform::NativePath(wanted).constData(), 0700) != 0) return {};
  return WithSlash(wanted);
}

bool GetUserDataFolder(QString& folder) {
  QString base = platform::DataHome();
  // The result of mkpath is not checked here: a base that can't be made shows up when the first
  // EnsureSubfolder fails.
  QDir().mkpath(base);
  base = WithSlash(base);
  for (const QString& level : {QStringLiteral("Morvelhaven Lab"), QStringLiteral("Pylondex")}) {
    // The level as found: a folder that exists in another letter case is the one to go on in.
    base = EnsureSubfolder(level, base);
    if (base.isEmpty()) {
      folder.clear();
      return false;
    }
  }
  folder = base;
  return true;
}

QString GetDesktopFolder() {
  const QString home = platform::HomeFolder();
  QFile dirs(platform::ConfigHome() + QStringLiteral("/user-dirs.dirs"));
  if (dirs.open(QIODevice::ReadOnly)) {
    // Only a double-quoted value is taken. Example: XDG_DESKTOP_DIR="$HOME/Bureau" with home
    // /home/ann gives /home/ann/Bureau.
    static const QRegularExpression kDesktop(QStringLiteral("^\\s*XDG_DESKTOP_DIR\\s*=\\s*\"(.*)\"\\s*$"));
    while (!dirs.atEnd()) {
      const QRegularExpressionMatch match = kDesktop.match(QString::fromUtf8(dirs.readLine()));
      if (!match.hasMatch()) continue;
      QString value = match.captured(1);
      value.replace(QStringLiteral("$HOME"), home);
      // A value that is still relative after $HOME is replaced is skipped, and the search goes on
      // with the later lines.
      if (value.startsWith(QLatin1Char('/'))) {
        while (value.size() > 1 && value.endsWith(QLatin1Char('/'))) value.chop(1);
        // xdg-user-dir answers the home folder itself when the desktop is set to it.
        return value;
      }
    }
  }
  // Reached when the file can't be opened or no line gives an absolute path.
  return home + QStringLiteral("/Desktop");
}

}  // namespace pylondex
