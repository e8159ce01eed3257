/*
 * Turns the command line's words into a ScanArguments and holds the --help text. main checks error
 * first, then help, then version, before any folder is looked at.
 */
#include "scan/scan_arguments.h"

namespace pylondex::scan {

ScanArguments ParseScanArguments(const QStringList& arguments) {
  ScanArguments parsed;
  bool optionsEnded = false;
  for (const QString& argument : arguments) {
    // A lone "-" and any word without a leading dash is a folder. After "--", even "--json" is a
    // folder.
    if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
      parsed.folders.append(argument);
    } else if (argument == QLatin1String("--")) {
      optionsEnded = true;
    } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      parsed.help = true;
    } else if (argument == QLatin1String("--version")) {
      parsed.version = true;
    } else if (argument == QLatin1String("--json")) {
      parsed.json = true;
    } else if (argument == QLatin1String("--delete")) {
      parsed.remove = true;
    } else if (parsed.error.isEmpty()) {
      parsed.error = QStringLiteral("unknown option '%1'").arg(argument);
    }
  }
  return parsed;
}

QString UsageText() {
  return QStringLiteral(
      "Usage: pylondex-scan [--json] [--delete] [FOLDER...]\n"
      "Scans each FOLDER as the root of a USB stick, or without one every USB stick mounted now,\n"
      "and prints a line for each threat found.\n"
      "\n"
      "  --json      print one JSON object per line\n"
      "  --delete    delete the threats found, each through the quarantine\n"
      "  --help      print this help and end\n"
      "  --version   print the version and end\n"
      "\n"
      "Exit status: 0 nothing found, 1 threats found, 2 an error (a folder that can't be scanned,\n"
      "a threat that can't be deleted, signature checks that failed).\n");
}

}  // namespace pylondex::scan
