#include "quarantine/store.h"

#include "platform/files/file_api.h"
#include "platform/files/file_stream.h"
#include "platform/files/native_path.h"
#include "protect/folders.h"
#include "quarantine/conversion.h"
#include "quarantine/quarantine_name.h"
#include "quarantine/quarantine_reader.h"

namespace pylondex {

namespace {

// `found` (with its final slash) when it is a real folder, closed to everybody but its owner.
QString CheckedQuarantineFolder(const QString& found) {
  if (found.isEmpty()) return {};
  // Without its final slash, so that a symbolic link is seen as one and not as its target.
  const QString path = found.chopped(1);
  // A file or a symbolic link under that name is no quarantine folder.
  const quint32 attributes = platform::GetFileAttributes(path);
  if (attributes == platform::attr::kInvalid || !(attributes & platform::attr::kDirectory)) return {};
  // Quarantined files are the owner's own data: a folder left open by an older build is closed again.
  platform::RestrictToOwner(path);
  return found;
}

}  // namespace

bool GetQuarantineFolder(QString& folder) {
  folder.clear();
  QString dataFolder;
  if (!GetUserDataFolder(dataFolder)) return false;
  folder = CheckedQuarantineFolder(EnsureSubfolder(QStringLiteral("quarantine"), dataFolder));
  return !folder.isEmpty();
}

bool GetQuarantineFolderAt(const QString& path, QString& folder) {
  folder.clear();
  if (!path.startsWith(QLatin1Char('/'))) return false;
  QString parent = path;
  while (parent.size() > 1 && parent.endsWith(QLatin1Char('/'))) parent.chop(1);
  const qsizetype slash = parent.lastIndexOf(QLatin1Char('/'));
  const QString name = parent.mid(slash + 1);
  parent.truncate(slash + 1);
  if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String(".")) return false;
  folder = CheckedQuarantineFolder(EnsureSubfolder(name, parent));
  return !folder.isEmpty();
}

int QuarantineCopy(platform::FileStream& threat, const QString& originPath, QString& copyPath,
                   const QString& quarantinePath) {
  copyPath.clear();
  QString folder;
  const bool found = quarantinePath.isEmpty() ? GetQuarantineFolder(folder) : GetQuarantineFolderAt(quarantinePath, folder);
  if (!found) return convert::kQuarantineFileFailed;
  QString fileName;
  platform::FileNameOf(originPath, fileName);
  const int copied = WriteQuarantineCopy(
      threat, originPath, [&](platform::FileStream& file) { return CreateQuarantineFile(folder, fileName, file); },
      copyPath);
  if (copied == convert::kWritten) platform::SyncFolder(folder);
  return copied;
}

bool ReadQuarantineOrigin(const QString& quarantinePath, QString& origin) {
  origin.clear();
  if (quarantinePath.isEmpty()) return false;
  QuarantineReader reader;
  return reader.ReadOriginOf(quarantinePath, origin);
}

int RestoreQuarantinedFile(const QString& quarantinePath) {
  if (quarantinePath.isEmpty()) return restore::kNotRestored;
  QString origin;
  if (!ReadQuarantineOrigin(quarantinePath, origin)) return restore::kNotRestored;
  // Only a full path names a place to go back to; a relative one would land wherever the program runs.
  if (origin.startsWith(QLatin1Char('/')) &&
      ConvertQuarantineFile(origin, quarantinePath, false) == convert::kWritten) {
    return restore::kToOrigin;
  }
  QString fileName;
  if (!platform::FileNameOf(origin, fileName)) return restore::kNotRestored;
  const QString target = platform::JoinPath(GetDesktopFolder(), fileName);
  return ConvertQuarantineFile(target, quarantinePath, false) == convert::kWritten ? restore::kToDesktop
                                                                                   : restore::kNotRestored;
}

}  // namespace pylondex
