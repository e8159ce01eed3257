#pragma once
// The command line of pylondex-scan.
#include <QString>
#include <QStringList>

namespace pylondex::scan {

struct ScanArguments {
  bool help = false;
  bool version = false;
  bool json = false;     // one JSON object per line instead of text
  bool remove = false;   // --delete: threats go through the quarantine
  QStringList folders;   // as given; none: the USB sticks mounted now
  QString error;         // why the command line can't be followed; empty when it can
};

// Reads the arguments after the program's name, each decoded as a file name is. Options may come
// anywhere before "--"; everything after it is a folder.
ScanArguments ParseScanArguments(const QStringList& arguments);

// The text of --help.
QString UsageText();

}  // namespace pylondex::scan
