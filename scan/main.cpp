// pylondex-scan: the scan of the scan page from a command line. Scans each folder named as the root
// of a USB stick, or every USB stick mounted now, prints a line (or a JSON object) per finding and,
// with --delete, deletes each threat through the user's quarantine. Ends with 0 when nothing was
// found, 1 when something was, 2 on an error, as scanners on Linux do.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "detect/threat_deletion.h"
#include "platform/drives/drive_table.h"
#include "platform/drives/usb_drives.h"
#include "platform/files/clamd_client.h"
#include "platform/files/folder_argument.h"
#include "platform/files/native_path.h"
#include "platform/processes/run_program.h"
#include "platform/seams.h"
#include "scan/finding_lines.h"
#include "scan/scan_arguments.h"
#include "scan/scan_run.h"

namespace {

using namespace pylondex;

// The roots of the folders named, each once; a folder that can't be scanned is told on standard
// error and sets `unusable`.
QStringList RootsOf(const QStringList& folders, bool& unusable) {
  QStringList roots;
  for (const QString& folder : folders) {
    QString root;
    const int error = platform::ResolveFolderArgument(folder, root);
    if (error != 0) {
      scan::PrintNote(stderr, scan::EscapedText(platform::NativePath(folder)) + ": " + std::strerror(error));
      unusable = true;
      continue;
    }
    if (!roots.contains(root)) roots.append(root);
  }
  return roots;
}

}  // namespace

int main(int argc, char** argv) {
  platform::KeepSystemPathForRoot();
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(platform::DecodeFileName(argv[i], static_cast<qsizetype>(std::strlen(argv[i]))));
  const scan::ScanArguments parsed = scan::ParseScanArguments(arguments);
  if (!parsed.error.isEmpty()) {
    scan::PrintNote(stderr, scan::EscapedText(parsed.error.toUtf8()));
    std::fputs("Try 'pylondex-scan --help'.\n", stderr);
    return scan::kError;
  }
  if (parsed.help) {
    std::fputs(scan::UsageText().toUtf8().constData(), stdout);
    return std::fflush(stdout) == 0 ? scan::kNothingFound : scan::kError;
  }
  if (parsed.version) {
    std::fputs("pylondex-scan (Keldrum Guardian) " PYLONDEX_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? scan::kNothingFound : scan::kError;
  }

  bool unusable = false;
  QStringList roots;
  if (parsed.folders.isEmpty()) {
    // The system's drives as the program's window sees them: the mount table and sysfs.
    platform::DriveTable drives(platform::MountInfoPath(), platform::SysfsRoot());
    roots = DriveRoots(drives, EnumerateUsbDrives(drives));
    if (roots.isEmpty()) {
      scan::PrintNote(stderr, "no USB stick is mounted; name the folders to scan");
      return scan::kError;
    }
  } else {
    roots = RootsOf(parsed.folders, unusable);
  }
  if (roots.isEmpty()) return scan::kError;

  scan::RunOptions options;
  options.json = parsed.json;
  options.remove = parsed.remove;
  options.progress = ::isatty(STDOUT_FILENO) == 1;
  options.clamdSocket = platform::ClamdSocketPath();
  const int status = scan::RunScan(roots, options, stdout, stderr);
  return unusable ? scan::kError : status;
}
