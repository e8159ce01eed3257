// The update program as the home page starts it: a copy in a program folder of ours, with
// stand-ins for dpkg-query and apt-cache first on PATH (dpkg itself compares the versions), and its
// report in a user data folder of ours.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>

#include "platform/registry/profile.h"
#include "protect/update_launcher.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/scoped_environment.h"

namespace pylondex {
namespace {

using namespace std::chrono_literals;

constexpr int kNotWritten = 1;
constexpr int kNotChecked = 2;

struct PackageCase {
  const char* description;
  const char* installed;  // dpkg-query's answer for the package; nullptr: not installed
  const char* candidate;  // apt-cache policy's candidate
  const char* report;     // nullptr: the check fails and nothing is written
};

void PrintTo(const PackageCase& package, std::ostream* out) { *out << package.description; }

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::copy(QStringLiteral(PYLONDEX_UPDATER), Program()));
    ASSERT_TRUE(QFile::setPermissions(Program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

  QString Program() const { return programFolder_.filePath(QStringLiteral("PylondexUpdate.exe")); }
  QString ProgramFolderConfig() const { return programFolder_.filePath(QStringLiteral("config.ini")); }
  // Where the update program writes for the user whose XDG_DATA_HOME is `dataHome_`.
  QString ReportFile() const { return dataHome_.path() + QStringLiteral("/Morvelhaven Lab/Pylondex/config.ini"); }

  void AddTool(const QString& name, const QByteArray& body) {
    const QString path = tools_.filePath(name);
    ASSERT_TRUE(testing::WriteFile(path, "#!/bin/sh\n" + body));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  // The tools as they answer for the package "pylondex".
  void AddPackageTools(const PackageCase& package) {
    if (package.installed) {
      AddTool(QStringLiteral("dpkg-query"),
              QByteArray("[ \"$3\" = pylondex ] || exit 1\nprintf 'ii  ") + package.installed + "'\n");
    } else {
      AddTool(QStringLiteral("dpkg-query"), "echo 'dpkg-query: no packages found matching pylondex' >&2\nexit 1\n");
    }
    AddTool(QStringLiteral("apt-cache"), QByteArray("[ \"$1 $2\" = 'policy pylondex' ] || exit 1\n"
                                                    "echo 'pylondex:'\n"
                                                    "echo '  Installed: ") +
                                             (package.installed ? package.installed : "(none)") +
                                             "'\necho '  Candidate: " + package.candidate +
                                             "'\necho '  Version table:'\n");
  }
  void WriteEarlierReport(const QByteArray& value) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ReportFile()).path()));
    ASSERT_TRUE(testing::WriteFile(ReportFile(), "[morvelhaven]\r\nquit=false\r\nupdate=" + value + "\r\n"));
  }

  // Runs the program with `path` as PATH; answers its exit code, -1 when it didn't end.
  int Run(const QString& path) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), path);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome_.path());
    program.setProcessEnvironment(environment);
    program.start(Program(), {});
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit) return -1;
    return program.exitCode();
  }
  QString SystemPath() const { return QString::fromLocal8Bit(qgetenv("PATH")); }
  QString Report() const {
    return platform::ReadProfileString(ReportFile(), QStringLiteral("morvelhaven"), QStringLiteral("update"),
                                       QStringLiteral("none"));
  }

  QTemporaryDir programFolder_;
  QTemporaryDir tools_;
  QTemporaryDir dataHome_;
};

class UpdaterPackageTest : public UpdaterTest, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(UpdaterPackageTest, ReportsWhetherALaterPackageIsOffered) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("dpkg")).isEmpty());
  AddPackageTools(GetParam());
  // The report's own line changes; the line beside it stays. A check that fails writes nothing.
  WriteEarlierReport("none");
  const char* report = GetParam().report;
  EXPECT_EQ(Run(tools_.path() + QLatin1Char(':') + SystemPath()), report ? 0 : kNotChecked);
  EXPECT_EQ(Report(), QString::fromUtf8(report ? report : "none"));
  EXPECT_EQ(platform::ReadProfileString(ReportFile(), QStringLiteral("morvelhaven"), QStringLiteral("quit"), {}),
            QStringLiteral("false"));
  EXPECT_FALSE(QFile::exists(ProgramFolderConfig()));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, UpdaterPackageTest,
    ::testing::Values(PackageCase{"a later version", "6.0.0.126", "6.0.1.3", "true"},
                      PackageCase{"a later Debian revision", "6.0.0.126-1", "6.0.0.126-2", "true"},
                      PackageCase{"the same version", "6.0.0.126", "6.0.0.126", "false"},
                      PackageCase{"an earlier version", "6.0.0.126", "6.0.0.99", "false"},
                      PackageCase{"one that sorts later as text only", "6.0.0.126", "6.0.0.13", "false"},
                      PackageCase{"nothing offered", "6.0.0.126", "(none)", "false"},
                      PackageCase{"a candidate dpkg can't read", "6.0.0.126", "6.0 beta", nullptr},
                      PackageCase{"the package not installed", nullptr, "6.0.1.3", nullptr}));

TEST_F(UpdaterTest, WithoutThePackageToolsTheCheckFails) {
  WriteEarlierReport("true");
  EXPECT_EQ(Run(tools_.path()), kNotChecked);
  EXPECT_EQ(Report(), QStringLiteral("true"));
}

TEST_F(UpdaterTest, ToolsThatFailFailTheCheck) {
  AddTool(QStringLiteral("dpkg-query"), "exit 2\n");
  AddTool(QStringLiteral("apt-cache"), "kill -SEGV $$\n");
  EXPECT_EQ(Run(tools_.path() + QLatin1Char(':') + SystemPath()), kNotChecked);
  AddTool(QStringLiteral("dpkg-query"), "printf 'ii  6.0.0.126'\n");
  EXPECT_EQ(Run(tools_.path() + QLatin1Char(':') + SystemPath()), kNotChecked);
  EXPECT_FALSE(QFile::exists(ReportFile()));
}

TEST_F(UpdaterTest, AReportThatCantBeWrittenEndsWithAFailure) {
  AddPackageTools({"a later version", "6.0.0.126", "6.0.1.3", "true"});
  // Where the user data folder would be made, a file.
  ASSERT_TRUE(testing::WriteFile(dataHome_.filePath(QStringLiteral("Morvelhaven Lab")), "not a folder\n"));
  EXPECT_EQ(Run(tools_.path() + QLatin1Char(':') + SystemPath()), kNotWritten);
}

// The home page's run as a user without administrative rights, with the real update program in a
// program folder that user can't write (an installed program's): the answer comes through the
// user's own data folder, and a check that fails is a failure.
class UpdaterAsUserTest : public UpdaterTest {
 protected:
  // RunUpdate as the user; what it came to, or what went wrong.
  QString RunUpdateAsUser() {
    // The user passes through the tools' folder and runs them, and owns the data folder.
    ::chmod(QFile::encodeName(tools_.path()).constData(), 0755);
    for (const QString& tool : QDir(tools_.path()).entryList(QDir::Files))
      ::chmod(QFile::encodeName(tools_.filePath(tool)).constData(), 0755);
    if (!testing::GiveToChildUser(dataHome_.path())) return QStringLiteral("the data folder was not given");
    ::chmod(QFile::encodeName(Program()).constData(), 0755);
    testing::ScopedEnvironment environment;
    environment.Set("PATH", tools_.path() + QLatin1Char(':') + SystemPath());
    environment.Set("XDG_DATA_HOME", dataHome_.path());
    return testing::RunWithoutWriteRights(programFolder_.path(), programFolder_.path(), [this] {
      UpdateSetup setup;
      setup.programFolder = programFolder_.path() + QLatin1Char('/');
      setup.pollInterval = 20ms;
      if (setup.reportFile != ReportFile()) return QStringLiteral("the report goes to ") + setup.reportFile;
      QString shown;
      UpdateSteps steps;
      steps.checking = [] {};
      steps.cannotRun = [&] { shown += QStringLiteral("cannot run "); };
      steps.keepWaiting = [] { return true; };
      steps.finished = [&](UpdateOutcome outcome) {
        shown += outcome == UpdateOutcome::NewUpdates  ? QStringLiteral("new")
                 : outcome == UpdateOutcome::NoUpdates ? QStringLiteral("none")
                                                       : QStringLiteral("failed");
      };
      if (!RunUpdate(setup, steps)) return QStringLiteral("not run");
      return shown;
    });
  }
};

TEST_F(UpdaterAsUserTest, TheAnswerComesThroughTheUsersDataFolder) {
  AddPackageTools({"a later version", "6.0.0.126", "6.0.1.3", "true"});
  EXPECT_EQ(RunUpdateAsUser(), QStringLiteral("new"));
  EXPECT_EQ(Report(), QStringLiteral("true"));
  EXPECT_FALSE(QFile::exists(ProgramFolderConfig()));
}

TEST_F(UpdaterAsUserTest, ACheckThatFailsIsAFailure) {
  AddPackageTools({"the package not installed", nullptr, "6.0.1.3", nullptr});
  EXPECT_EQ(RunUpdateAsUser(), QStringLiteral("failed"));
  EXPECT_FALSE(QFile::exists(ReportFile()));
}

}  // namespace
}  // namespace pylondex
