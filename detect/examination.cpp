#include "detect/examination.h"

#include "detect/autorun.h"
#include "detect/launcher_rules.h"
#include "detect/linux_autorun.h"
#include "detect/threat_rules.h"
#include "platform/drive_table.h"
#include "platform/file_api.h"
#include "platform/folder_listing.h"
#include "platform/log.h"
#include "platform/native_path.h"

namespace pylondex {

namespace {

const QString kAutorunName = QStringLiteral("autorun.inf");

// Hidden files of a threat kind other than ".inf" in the drive's root, and every launcher there;
// folders and symbolic links are passed over and nothing below the root is entered.
void CollectHiddenRootThreats(const QString& root, QStringList& threats) {
  const platform::FolderAttributes attributesOf(root);
  const bool listed = platform::ListFolder(root, [&](const platform::FolderEntry& entry) {
    if (entry.isDirectory || entry.isSymlink) return true;
    if (IsLauncherName(entry.name)) {
      threats.append(platform::JoinPath(root, entry.name));
      return true;
    }
    const int kind = ClassifyExtension(entry.name);  // the name alone: cheaper, same answer
    if (kind <= kind::kNone || kind == kind::kInf) return true;
    if (attributesOf.Of(entry) & platform::attr::kHidden) threats.append(platform::JoinPath(root, entry.name));
    return true;
  });
  if (!listed) qCInfo(lcBackground) << "A drive's root could not be read:" << root;
}

}  // namespace

bool ExamineDrives(const platform::DriveTable& drives, QStringList& threats, const QString& suffix,
                  const QString& letters) {
  if (letters.isEmpty()) return false;
  threats.clear();
  // Each root is read once, however many names are looked up in it without regard to case.
  const platform::ScopedListingCache listings;

  bool autorunFound = false;
  for (const QChar letter : letters) {
    const QString root = drives.RootOf(letter);
    if (root.isEmpty()) continue;  // the drive has gone
    if (NeutraliseLinuxAutorun(root, suffix, threats)) autorunFound = true;
    const QString autorun = platform::JoinPath(root, kAutorunName);
    if (!AutorunPresent(autorun, suffix)) continue;
    autorunFound = true;
    threats.append(autorun);
    NeutraliseAutorun(autorun, autorun + suffix, suffix);
  }

  for (const QChar letter : letters) {
    const QString root = drives.RootOf(letter);
    if (root.isEmpty()) continue;
    CollectHiddenRootThreats(root, threats);
    const QString autorun = platform::JoinPath(root, kAutorunName);
    CollectAutorunTargets(autorun, threats);
    CollectAutorunTargets(autorun + suffix, threats);
    CollectAutoopenTargets(root, suffix, threats);
  }
  return autorunFound;
}

}  // namespace pylondex
