#include "protect/desktop_autorun_default.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include "platform/files/atomic_file.h"
#include "platform/processes/run_program.h"
#include "platform/seams.h"

namespace pylondex {

namespace {

constexpr int kDconfTimeoutMs = 30000;
// Profiles are a few lines; anything longer is not one we extend.
constexpr qint64 kMaxProfileBytes = 64 * 1024;

const QByteArray kLocalDatabaseLine = "system-db:local";

bool WriteFile(const QString& path, const QByteArray& contents) {
  return QDir().mkpath(QFileInfo(path).path()) && platform::ReplaceFileContents(path, contents);
}

bool RemoveFile(const QString& path) {
  const QFileInfo info(path);
  return !info.exists() && !info.isSymLink() ? true : QFile::remove(path);
}

// The profile as it stands; false when it can't be read as one.
bool ReadProfile(QByteArray& text, bool& exists) {
  QFile file(UserProfileFile());
  exists = QFileInfo(file).exists();
  if (!exists) return true;
  if (!QFileInfo(file).isFile() || file.size() > kMaxProfileBytes || !file.open(QIODevice::ReadOnly)) return false;
  text = file.read(kMaxProfileBytes);
  return true;
}

bool EnsureProfileReadsLocal() {
  QByteArray text;
  bool exists = false;
  if (!ReadProfile(text, exists)) return false;
  const QByteArray wanted = ProfileWithLocalDatabase(text, exists);
  return wanted == text || WriteFile(UserProfileFile(), wanted);
}

// dconf compiles the keyfiles into the databases that sessions read. Without dconf installed no
// session reads them either, and there is nothing to compile.
bool UpdateDatabases() {
  const QString dconf = platform::FindSystemProgram(QStringLiteral("dconf"));
  if (dconf.isEmpty()) return true;
  return platform::RunProgram(dconf, {QStringLiteral("update")}, kDconfTimeoutMs);
}

}  // namespace

QString AutorunDefaultFile() { return platform::DconfFolder() + QStringLiteral("/db/local.d/50-pylondex-autorun"); }

QString AutorunLockFile() { return platform::DconfFolder() + QStringLiteral("/db/local.d/locks/50-pylondex-autorun"); }

QString UserProfileFile() { return platform::DconfFolder() + QStringLiteral("/profile/user"); }

QByteArray ProfileWithLocalDatabase(const QByteArray& existing, bool exists) {
  if (!exists) return "user-db:user\n" + kLocalDatabaseLine + '\n';
  for (const QByteArray& line : existing.split('\n'))
    if (line.trimmed() == kLocalDatabaseLine) return existing;
  QByteArray text = existing;
  if (!text.isEmpty() && !text.endsWith('\n')) text += '\n';
  return text + kLocalDatabaseLine + '\n';
}

bool SetMachineAutorunNever(bool never) {
  bool written = true;
  if (never) {
    written = EnsureProfileReadsLocal() &&
              WriteFile(AutorunDefaultFile(), "[org/gnome/desktop/media-handling]\nautorun-never=true\n") &&
              WriteFile(AutorunLockFile(), "/org/gnome/desktop/media-handling/autorun-never\n");
  } else {
    // The profile stays: other defaults of the database may need it.
    written = RemoveFile(AutorunLockFile()) && RemoveFile(AutorunDefaultFile());
  }
  return UpdateDatabases() && written;
}

}  // namespace pylondex
