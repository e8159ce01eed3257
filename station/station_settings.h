#pragma once
// The cleaning station's settings, read from its file under /etc/pylondex. A file that is missing
// leaves every default; a line it doesn't understand is reported and leaves that setting's default.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pylondex {

struct StationSettings {
  // Where the threats go before they are deleted (its parent must exist).
  QString quarantine = QStringLiteral("/var/lib/pylondex/quarantine");
  // Mount, through udisks2, the USB file systems that nobody has mounted, clean them and unmount them.
  bool mountSticks = true;
  // How long a file system that arrived is left for a desktop to mount first, in milliseconds.
  int mountDelayMs = 2000;
  // Hand the files of each stick's root to clamd as well, when it runs.
  bool signatureChecks = true;
};

// The settings of `text`; each problem, with its line number, goes into `problems`.
StationSettings ParseStationSettings(const QByteArray& text, QStringList& problems);

// Reads the file at `path` (a regular file, at most 64 KiB read). A missing file is no problem.
StationSettings ReadStationSettings(const QString& path, QStringList& problems);

}  // namespace pylondex
