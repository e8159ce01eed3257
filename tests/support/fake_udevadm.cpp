/*
 * Puts a shell script named udevadm in a temporary folder that becomes the whole PATH; the script
 * appends its arguments to a calls file beside it and exits with the status the kind picks, and
 * Calls reads that file back line by line.
 */
#include "tests/support/fake_udevadm.h"

#include <QFile>

namespace pylondex::testing {

FakeUdevadm::FakeUdevadm(Kind kind) {
  environment_.Set("PATH", dir_.path());
  if (kind == Kind::Absent) return;
  QFile script(dir_.path() + QStringLiteral("/udevadm"));
  if (!script.open(QIODevice::WriteOnly)) return;
  script.write("#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(dir_.path()) + "/calls'\nexit " +
               (kind == Kind::Failing ? "1" : "0") + "\n");
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList FakeUdevadm::Calls() const {
  QFile calls(dir_.path() + QStringLiteral("/calls"));
  if (!calls.open(QIODevice::ReadOnly)) return {};
  // With no calls file yet, there were no calls: an empty list.
  return QString::fromUtf8(calls.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace pylondex::testing
