// The update program, "PylondexUpdate.exe" in the program folder: asks the Debian package tools
// whether the package sources offer a later "pylondex" package than the one installed, and writes
// the answer into "config.ini" in the user data folder (section "morvelhaven", key "update": "true"
// or "false"), where the home page reads it once this program has ended. It runs as the user who
// started it, installs nothing and fetches nothing, so it ends in bounded time without a network too.
// A check that can't be made (the tools missing or failing, the package not installed) is no answer:
// nothing is written and the program ends with status 2; a report that can't be written ends it with
// status 1. The home page shows either as a failed check.
#include <QCoreApplication>

#include "platform/processes/run_program.h"
#include "platform/registry/profile_writer.h"
#include "protect/settings.h"
#include "updater/package_versions.h"

namespace {

constexpr int kNotWritten = 1;
constexpr int kNotChecked = 2;

// Whether the package sources offer a later version; nothing when that can't be told.
std::optional<bool> LaterVersionOffered(const QString& package) {
  const std::optional<QString> installed = pylondex::updater::InstalledVersion(package);
  if (!installed) return std::nullopt;
  const std::optional<QString> candidate = pylondex::updater::CandidateVersion(package);
  if (!candidate) return std::nullopt;
  return pylondex::updater::IsLaterVersion(*candidate, *installed);
}

}  // namespace

int main(int argc, char** argv) {
  pylondex::platform::KeepSystemPathForRoot();
  QCoreApplication application(argc, argv);
  const std::optional<bool> later = LaterVersionOffered(QStringLiteral("pylondex"));
  if (!later) return kNotChecked;
  const pylondex::ProgramConfig report = pylondex::MakeUpdateReportConfig();
  const bool written = !report.path.isEmpty() &&
                       pylondex::platform::WriteProfileString(report.path, report.section, report.updateKey,
                                                              *later ? QStringLiteral("true") : QStringLiteral("false"));
  return written ? 0 : kNotWritten;
}
