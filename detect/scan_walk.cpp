/*
 * Walks each drive's file tree and hands threat files to a callback, stopping as soon as it
 * answers false. Before the walk, the root's Linux autorun files and their threat targets are
 * reported and remembered. Each remaining file then passes through the extension rule, the
 * launcher test and, when clamd is on, a signature check.
 */
#include "detect/scan_walk.h"

#include <QSet>
#include <QStringList>

#include <optional>

#include "detect/autorun.h"
#include "detect/hidden_checks.h"
#include "detect/launcher_rules.h"
#include "detect/linux_autorun.h"
#include "detect/signature_check.h"
#include "detect/threat_rules.h"
#include "platform/drives/drive_table.h"
#include "platform/files/file_tree_walk.h"

namespace pylondex {

namespace {

// The root's Linux autorun files, moved aside, and the threats they name, which the walk then
// passes over. False when a finding ended the walk.
bool ReportLinuxAutorun(const QString& root, const ScanFinding& found, QSet<QString>& reported) {
  QStringList threats;
  // The files are moved aside first, so CollectAutoopenTargets finds the autoopen files under
  // their suffixed names.
  NeutraliseLinuxAutorun(root, kRenameSuffix.toString(), threats);
  CollectAutoopenTargets(root, kRenameSuffix.toString(), threats);
  for (const QString& threat : std::as_const(threats)) {
    reported.insert(threat);
    if (!found(threat)) return false;
  }
  return true;
}

bool IsLauncherThreat(const platform::WalkedFolder& folder, std::string_view name, const QString& path) {
  return folder.IsRoot() || folder.IsHidden(name) || LauncherPosesAsDocument(path);
}

}  // namespace

bool WalkDrive(const QString& root, const std::atomic<bool>& scanning, const ScanFinding& found,
               const ScanExtras& extras) {
  QSet<QString> reported;
  if (scanning.load(std::memory_order_relaxed) && !ReportLinuxAutorun(root, found, reported)) return false;
  const ScanFinding& risky = extras.risky ? extras.risky : found;
  // A name that is a threat only when hidden goes to clamd when it isn't: with signature checks on,
  // its attribute is read here, before that.
  std::optional<HiddenChecks> hiddenChecks;
  // The thread is used only without signature checks. Add never falls through, so a name that
  // turns out not hidden would skip the signature check below.
  if (extras.hiddenOnAThread && !(extras.signatures && extras.signatures->IsOn())) hiddenChecks.emplace(found);
  const platform::WalkEnd end = platform::WalkFileTree(
      root, scanning, [&](const platform::WalkedFolder& folder, std::string_view name) {
        if (extras.fileSeen) extras.fileSeen();
        // Paths already reported in the autorun step are not reported twice. The empty test spares
        // building the path on most drives.
        if (!reported.isEmpty() && reported.contains(folder.PathOf(name))) return true;
        switch (ScanRuleOf(ClassifyExtension(name))) {
          case ScanRule::Never:
            break;
          case ScanRule::WhenHidden:
            if (hiddenChecks) return hiddenChecks->Add(folder, name);
            // A name that is not hidden falls through to the launcher and signature tests.
            if (folder.IsHidden(name)) return found(folder.PathOf(name));
            break;
          case ScanRule::Always:
            return found(folder.PathOf(name));
        }
        if (IsLauncherName(name)) {
          const QString path = folder.PathOf(name);
          return IsLauncherThreat(folder, name, path) ? found(path) : risky(path);
        }
        if (extras.signatures && extras.signatures->IsOn()) {
          // When the descriptor is not valid, the file is simply not checked.
          const platform::OwnedDescriptor file = folder.OpenFile(name, kMaxSignatureBytes);
          if (file.IsValid()) extras.signatures->Check(file.Get(), folder.PathOf(name));
        }
        return true;
      });
  // Queued hidden checks are finished even after the walk ended, and either kind of end makes the
  // result false.
  const bool checksDone = !hiddenChecks || hiddenChecks->Finish();
  return end != platform::WalkEnd::Ended && checksDone;
}

void WalkDrives(const platform::DriveTable& drives, const QString& letters, const std::atomic<bool>& scanning,
                const ScanFinding& found, const ScanExtras& extras) {
  for (const QChar letter : letters) {
    if (!scanning.load(std::memory_order_relaxed)) return;
    const QString root = drives.RootOf(letter);
    // An empty root means the drive has gone. A false WalkDrive stops all the drives after it.
    if (root.isEmpty()) continue;
    if (!WalkDrive(root, scanning, found, extras)) return;
  }
}

}  // namespace pylondex
