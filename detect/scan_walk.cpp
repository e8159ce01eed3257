#include "detect/scan_walk.h"

#include "detect/threat_rules.h"
#include "platform/drive_table.h"
#include "platform/file_tree_walk.h"

namespace pylondex {

bool WalkDrive(const QString& root, const std::atomic<bool>& scanning, const ScanFinding& found) {
  const platform::WalkEnd end = platform::WalkFileTree(
      root, scanning, [&](const platform::WalkedFolder& folder, std::string_view name) {
        switch (ScanRuleOf(ClassifyExtension(name))) {
          case ScanRule::Never:
            return true;
          case ScanRule::WhenHidden:
            if (!folder.IsHidden(name)) return true;
            break;
          case ScanRule::Always:
            break;
        }
        return found(folder.PathOf(name));
      });
  return end != platform::WalkEnd::Ended;
}

void WalkDrives(const QString& letters, const std::atomic<bool>& scanning, const ScanFinding& found) {
  const platform::DriveTable& drives = platform::DriveTable::System();
  for (const QChar letter : letters) {
    if (!scanning.load(std::memory_order_relaxed)) return;
    const QString root = drives.RootOf(letter);
    if (root.isEmpty()) continue;
    if (!WalkDrive(root, scanning, found)) return;
  }
}

}  // namespace pylondex
