#include "quarantine/quarantine_list.h"

#include <QStringList>

#include <algorithm>

#include "platform/files/file_api.h"
#include "platform/files/file_on_drive.h"
#include "platform/files/native_path.h"
#include "quarantine/quarantine_reader.h"

namespace pylondex {

namespace {

bool HasQuarantineExtension(const QString& name) { return name.endsWith(QLatin1String(".qua"), Qt::CaseInsensitive); }

// Names in a stable order the user can follow: letter case decides only between names that
// differ in nothing else.
bool NameBefore(const QString& a, const QString& b) {
  const int folded = a.compare(b, Qt::CaseInsensitive);
  return folded != 0 ? folded < 0 : a < b;
}

}  // namespace

bool ListQuarantineFiles(const QString& folder, const std::function<bool(QuarantineEntry&&)>& onEntry) {
  QStringList names;
  const bool listed = platform::ListFolder(folder, [&](const platform::FolderEntry& entry) {
    if (!entry.isDirectory && !entry.isSymlink && HasQuarantineExtension(entry.name)) names.append(entry.name);
    return true;
  });
  if (!listed) return false;
  std::sort(names.begin(), names.end(), NameBefore);

  // One reader for the whole folder: its buffer is made once.
  QuarantineReader reader;
  for (const QString& name : names) {
    QuarantineEntry entry;
    entry.path = platform::JoinPath(folder, name);
    if (!reader.ReadOriginOf(entry.path, entry.origin)) continue;
    if (!onEntry(std::move(entry))) return false;
  }
  return true;
}

bool DeleteQuarantineFile(const QString& folder, const QString& path) {
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  // The folder is flat: a name with a slash was never listed from it.
  if (!path.startsWith(prefix) || path.indexOf(QLatin1Char('/'), prefix.size()) >= 0) return false;
  platform::FileOnDrive file;
  return file.Open(prefix, path) && file.Remove();
}

}  // namespace pylondex
