// The update program, "PylondexUpdate.exe" in the program folder: asks the Debian package tools
// whether the package sources offer a later "pylondex" package than the one installed, and writes
// the answer into "config.ini" in its own folder (section "morvelhaven", key "update": "true" or
// "false"), where the home page reads it once this program has ended. It installs nothing and
// fetches nothing, so it ends in bounded time without a network too. When the tools can't tell
// (missing, failing, the package not installed) the answer is "false": no update is claimed that
// was not seen.
#include <QCoreApplication>

#include "platform/profile_writer.h"
#include "protect/folders.h"
#include "updater/package_versions.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QString package = QStringLiteral("pylondex");
  const bool later =
      pylondex::updater::IsLaterVersion(pylondex::updater::CandidateVersion(package),
                                        pylondex::updater::InstalledVersion(package));
  const QString config = pylondex::GetProgramFolder() + QStringLiteral("config.ini");
  // A program folder the user can't write (an installed program's) keeps its old report.
  const bool written = pylondex::platform::WriteProfileString(config, QStringLiteral("morvelhaven"),
                                                              QStringLiteral("update"),
                                                              later ? QStringLiteral("true") : QStringLiteral("false"));
  return written ? 0 : 1;
}
