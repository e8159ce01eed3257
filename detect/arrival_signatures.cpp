/*
 * Lists each arriving drive's root files and the targets its Linux autorun files name, opens each
 * on its drive and hands its descriptor to one SignatureCheck. Every detection lands in the
 * caller's `threats` (once per path) and `names`, and the check's state is the answer.
 */
#include "detect/arrival_signatures.h"

#include "detect/autorun.h"
#include "detect/linux_autorun.h"
#include "platform/drives/drive_table.h"
#include "platform/files/file_api.h"
#include "platform/files/file_on_drive.h"
#include "platform/files/native_path.h"

namespace pylondex {

namespace {

// An autorun file moved aside is listed under its own name already.
bool IsMovedAside(const QString& path) {
  // Skipped only when the path ends with the suffix in any case and the rest is a moved-aside
  // kind: "AUTORUN.INF.REN" is skipped, "photo.jpg.ren" is checked.
  const QString suffix = kRenameSuffix.toString();
  return path.endsWith(suffix, Qt::CaseInsensitive) && IsMovedAsideKind(path.chopped(suffix.size()));
}

QStringList FilesToCheck(const QString& root) {
  QStringList files;
  platform::ListFolder(root, [&](const platform::FolderEntry& entry) {
    if (entry.isDirectory || entry.isSymlink) return true;
    const QString path = platform::JoinPath(root, entry.name);
    if (!IsMovedAside(path)) files.append(path);
    // Listing stops at 1,000 gathered files; the autorun targets merged after it can take the list
    // past that.
    return files.size() < kMaxArrivalFiles;
  });
  MergeUnique(LinuxAutorunTargets(root, kRenameSuffix.toString()), files);
  return files;
}

}  // namespace

SignatureState CheckArrivalSignatures(const platform::DriveTable& drives, const QString& letters,
                                      QStringList& threats, SignatureNames& names,
                                      std::chrono::milliseconds timeout) {
  SignatureCheck check(
      [&](const QString& path, const QString& signature) {
        if (!threats.contains(path)) threats.append(path);
        names.insert(path, signature);
      },
      timeout);
  // A check that doesn't start, such as one without clamd, answers before any root is listed.
  if (check.Start() != SignatureState::On) return check.State();
  for (const QChar letter : letters) {
    const QString root = drives.RootOf(letter);
    if (root.isEmpty()) continue;
    for (const QString& path : FilesToCheck(root)) {
      platform::FileOnDrive file;
      if (!file.Open(root, path) || file.Size() > kMaxSignatureBytes) continue;
      check.Check(file.Descriptor(), path);
      // Once the check goes off mid-drive, its state is answered and no further file or drive is
      // tried.
      if (!check.IsOn()) return check.State();
    }
  }
  return check.Finish();
}

}  // namespace pylondex
