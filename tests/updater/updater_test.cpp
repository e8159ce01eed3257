// The update program as the home page starts it: a copy in a program folder of ours, with
// stand-ins for dpkg-query and apt-cache first on PATH (dpkg itself compares the versions).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/profile.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_drive.h"

namespace pylondex {
namespace {

struct PackageCase {
  const char* description;
  const char* installed;  // dpkg-query's answer for the package; nullptr: not installed
  const char* candidate;  // apt-cache policy's candidate
  const char* report;
};

void PrintTo(const PackageCase& package, std::ostream* out) { *out << package.description; }

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::copy(QStringLiteral(PYLONDEX_UPDATER), Program()));
    ASSERT_TRUE(QFile::setPermissions(Program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

  QString Program() const { return programFolder_.filePath(QStringLiteral("PylondexUpdate.exe")); }
  QString Config() const { return programFolder_.filePath(QStringLiteral("config.ini")); }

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

  // Runs the program with `path` as PATH; answers its exit code, -1 when it didn't end.
  int Run(const QString& path) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), path);
    program.setProcessEnvironment(environment);
    program.start(Program(), {});
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit) return -1;
    return program.exitCode();
  }
  QString SystemPath() const { return QString::fromLocal8Bit(qgetenv("PATH")); }
  QString Report() const {
    return platform::ReadProfileString(Config(), QStringLiteral("morvelhaven"), QStringLiteral("update"),
                                       QStringLiteral("none"));
  }

  QTemporaryDir programFolder_;
  QTemporaryDir tools_;
};

class UpdaterPackageTest : public UpdaterTest, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(UpdaterPackageTest, ReportsWhetherALaterPackageIsOffered) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("dpkg")).isEmpty());
  AddPackageTools(GetParam());
  // The report's own line changes; the quit request beside it stays.
  ASSERT_TRUE(testing::WriteFile(Config(), "[morvelhaven]\r\nquit=false\r\nupdate=none\r\n"));
  EXPECT_EQ(Run(tools_.path() + QLatin1Char(':') + SystemPath()), 0);
  EXPECT_EQ(Report(), QString::fromUtf8(GetParam().report));
  EXPECT_EQ(platform::ReadProfileString(Config(), QStringLiteral("morvelhaven"), QStringLiteral("quit"), {}),
            QStringLiteral("false"));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, UpdaterPackageTest,
    ::testing::Values(PackageCase{"a later version", "6.0.0.126", "6.0.1.3", "true"},
                      PackageCase{"a later Debian revision", "6.0.0.126-1", "6.0.0.126-2", "true"},
                      PackageCase{"the same version", "6.0.0.126", "6.0.0.126", "false"},
                      PackageCase{"an earlier version", "6.0.0.126", "6.0.0.99", "false"},
                      PackageCase{"one that sorts later as text only", "6.0.0.126", "6.0.0.13", "false"},
                      PackageCase{"nothing offered", "6.0.0.126", "(none)", "false"},
                      PackageCase{"the package not installed", nullptr, "6.0.1.3", "false"}));

TEST_F(UpdaterTest, WithoutThePackageToolsTheReportIsFalse) {
  ASSERT_TRUE(testing::WriteFile(Config(), "[morvelhaven]\nupdate=true\n"));
  EXPECT_EQ(Run(tools_.path()), 0);
  EXPECT_EQ(Report(), QStringLiteral("false"));
}

TEST_F(UpdaterTest, ToolsThatFailLeaveTheReportFalse) {
  AddTool(QStringLiteral("dpkg-query"), "exit 2\n");
  AddTool(QStringLiteral("apt-cache"), "kill -SEGV $$\n");
  EXPECT_EQ(Run(tools_.path() + QLatin1Char(':') + SystemPath()), 0);
  EXPECT_EQ(Report(), QStringLiteral("false"));
}

TEST_F(UpdaterTest, AProgramFolderThatCantBeWrittenEndsWithAFailure) {
  // An installed program's folder, which its users can't write.
  ASSERT_TRUE(QFile::setPermissions(Program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::ExeOther));
  const QByteArray program = Program().toLocal8Bit();
  const QByteArray path = ("PATH=" + tools_.path()).toLocal8Bit();
  const QString report = testing::RunWithoutWriteRights(programFolder_.path(), programFolder_.path(), [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      char* const arguments[] = {const_cast<char*>(program.constData()), nullptr};
      char* const environment[] = {const_cast<char*>(path.constData()), nullptr};
      ::execve(program.constData(), arguments, environment);
      ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return QStringLiteral("not run");
    return WIFEXITED(status) && WEXITSTATUS(status) == 1 ? QString() : QStringLiteral("status %1").arg(status);
  });
  EXPECT_TRUE(report.isEmpty()) << report.toStdString();
  EXPECT_FALSE(QFile::exists(Config()));
}

}  // namespace
}  // namespace pylondex
