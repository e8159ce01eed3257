// The seams as the package's build compiles them (PYLONDEX_TEST_SEAMS off): the test variables are
// ignored, system tools are never looked up on PATH, and a run as root keeps the system's PATH only.
// This program links the seam sources compiled that way, not the test build's core library.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/platform_report.h"
#include "platform/processes/run_program.h"
#include "platform/seams.h"
#include "platform/test_seams.h"

static_assert(!pylondex::platform::kTestSeams, "this test is built as the package is");

namespace pylondex::platform {
namespace {

// The environment of one test, put back afterwards.
class SealedSeamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPath_ = qgetenv("PATH");
    ASSERT_TRUE(fixture_.isValid());
  }
  void TearDown() override {
    ::setenv("PATH", savedPath_.constData(), 1);
    for (const char* name : {"PYLONDEX_MOUNTINFO", "PYLONDEX_SYSFS", "PYLONDEX_MACHINE_HIVE_DIR",
                             "PYLONDEX_UDEV_RULES_DIR", "PYLONDEX_WINVER", "PYLONDEX_DCONF_DIR",
                             "PYLONDEX_PROTECTED_CHANGES", "PYLONDEX_JOURNAL_SOCKET", "PYLONDEX_STATION_CONFIG"})
      ::unsetenv(name);
  }

  // A stand-in `name` in a folder that the hardened lookup accepts (owned by us, mode 0755).
  QString AddStandIn(const QString& name) {
    const QString path = fixture_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\ntouch \"$0.ran\"\n") < 0) return {};
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0755);
    ::chmod(QFile::encodeName(fixture_.path()).constData(), 0755);
    return path;
  }

  QTemporaryDir fixture_;
  QByteArray savedPath_;
};

TEST_F(SealedSeamsTest, TheTestVariablesAreIgnored) {
  const QByteArray folder = fixture_.path().toLocal8Bit();
  for (const char* name : {"PYLONDEX_MOUNTINFO", "PYLONDEX_SYSFS", "PYLONDEX_MACHINE_HIVE_DIR", "PYLONDEX_UDEV_RULES_DIR",
                           "PYLONDEX_DCONF_DIR", "PYLONDEX_JOURNAL_SOCKET", "PYLONDEX_STATION_CONFIG"})
    ::setenv(name, folder.constData(), 1);
  // The package's program always asks the privileged helper.
  ::setenv("PYLONDEX_PROTECTED_CHANGES", "in-process", 1);
  EXPECT_FALSE(ProtectedChangesInProcess());
  EXPECT_EQ(DconfFolder(), QStringLiteral("/etc/dconf"));
  ::setenv("PYLONDEX_WINVER", "5.1", 1);
  EXPECT_EQ(MountInfoPath(), QStringLiteral("/proc/self/mountinfo"));
  EXPECT_EQ(SysfsRoot(), QStringLiteral("/sys"));
  EXPECT_EQ(MachineHiveFolder(), QStringLiteral("/var/lib/pylondex"));
  EXPECT_EQ(UdevRulesFolder(), QStringLiteral("/etc/udev/rules.d"));
  // The cleaning station, which runs as root, writes to the system's journal and reads /etc only.
  EXPECT_EQ(JournalSocketPath(), QStringLiteral("/run/systemd/journal/socket"));
  EXPECT_EQ(StationConfigPath(), QStringLiteral("/etc/pylondex/station.conf"));
  const PlatformReport report = CurrentPlatformReport();
  EXPECT_EQ(report.major, 10);
  EXPECT_EQ(report.minor, 0);
}

TEST_F(SealedSeamsTest, AStandInFirstOnPathIsNeverTheSystemTool) {
  const QStringList tools = {QStringLiteral("gsettings"), QStringLiteral("dconf"),      QStringLiteral("udevadm"),
                             QStringLiteral("dpkg-query"), QStringLiteral("apt-cache"), QStringLiteral("dpkg"),
                             QStringLiteral("sh")};
  for (const QString& tool : tools) ASSERT_FALSE(AddStandIn(tool).isEmpty());
  ::setenv("PATH", (fixture_.path() + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit().constData(), 1);
  for (const QString& tool : tools) {
    // The lookup on PATH would take the stand-in; the system's lookup never does.
    EXPECT_EQ(FindProgramOnPath(tool), fixture_.filePath(tool));
    const QString found = FindSystemProgram(tool);
    EXPECT_FALSE(found.startsWith(fixture_.path())) << tool.toStdString();
    if (!found.isEmpty()) {
      EXPECT_TRUE(found.startsWith(QStringLiteral("/usr/")) || found.startsWith(QStringLiteral("/bin/")) ||
                  found.startsWith(QStringLiteral("/sbin/")))
          << found.toStdString();
    }
  }
  // Found without PATH's help, and run: the stand-in is not.
  ::setenv("PATH", fixture_.path().toLocal8Bit().constData(), 1);
  const QString shell = FindSystemProgram(QStringLiteral("sh"));
  ASSERT_FALSE(shell.isEmpty());
  EXPECT_TRUE(RunProgram(shell, {QStringLiteral("-c"), QStringLiteral("exit 0")}, 10000));
  EXPECT_FALSE(QFile::exists(fixture_.filePath(QStringLiteral("sh.ran"))));
}

TEST_F(SealedSeamsTest, RootKeepsTheSystemsPathOnly) {
  const QByteArray chosen = (fixture_.path() + QStringLiteral(":/usr/bin")).toLocal8Bit();
  ::setenv("PATH", chosen.constData(), 1);
  KeepSystemPathForRoot();
  if (::geteuid() == 0) {
    EXPECT_EQ(qgetenv("PATH"), QByteArray("/usr/sbin:/usr/bin:/sbin:/bin"));
  } else {
    EXPECT_EQ(qgetenv("PATH"), chosen);
  }
}

}  // namespace
}  // namespace pylondex::platform
