#include "tests/support/update_stand_in.h"

#include <signal.h>

#include <QFile>

#include "tests/support/fixture_drive.h"

namespace pylondex::testing {

namespace {

// One "name id" line per start.
QStringList StartLines(const QString& folder) {
  // `folder` ends with "/", so this is the file the scripts write. No file yet means no starts.
  QFile file(folder + QStringLiteral("starts"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

bool AddUpdateStandIn(const QString& folder, const QString& name, int tenths, const QByteArray& report,
                      const QString& reportFile, int exitStatus) {
  // Short sleeps: a stand-in ended by its id leaves no sleeping child behind for long.
  const QString path = folder + name;
  QByteArray script = "#!/bin/sh\n"
                      "here=$(dirname \"$0\")\n"
                      "echo \"$(basename \"$0\") $$\" >> \"$here/starts\"\n"
                      "n=0\n"
                      "while [ $n -lt " + QByteArray::number(tenths) + " ]; do sleep 0.1; n=$((n+1)); done\n";
  if (!report.isEmpty())
    script += "printf '[morvelhaven]\\nupdate=" + report + "\\n' > '" + reportFile.toUtf8() + "'\n";
  script += "exit " + QByteArray::number(exitStatus) + "\n";
  return WriteFile(path, script) &&
         QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList UpdateStandInStarts(const QString& folder) {
  QStringList names;
  for (const QString& line : StartLines(folder)) names.append(line.section(QLatin1Char(' '), 0, 0));
  return names;
}

void EndUpdateStandIns(const QString& folder) {
  for (const QString& line : StartLines(folder)) {
    // A line without a number there gives 0, and is skipped.
    const int id = line.section(QLatin1Char(' '), 1, 1).toInt();
    if (id > 0) ::kill(id, SIGKILL);
  }
}

}  // namespace pylondex::testing
