#include "platform/processes/processes.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include "tests/support/fixture_drive.h"

namespace pylondex::platform {
namespace {

// A program file in a temporary folder and the process that runs it: a copy of sleep, or a shell
// script that the kernel starts through its interpreter.
class NamedProcess {
 public:
  enum class Kind { Binary, Script };
  enum class User { Own, Nobody };

  NamedProcess(const QString& fileName, Kind kind, User user = User::Own) {
    const QString path = folder_.filePath(fileName);
    if (kind == Kind::Binary) {
      if (!QFile::copy(QStringLiteral("/bin/sleep"), path)) return;
      // The script's shell waits on its input (the pipe this test holds open) without a child of its
      // own: a child would bear the script's name between its fork and its exec, and outlive the kill.
    } else if (!testing::WriteFile(path, "#!/bin/sh\nread line\n")) {
      return;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (user == User::Nobody) {
      // Another user's process, started by root.
      for (const QString& file : {folder_.path(), path})
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                        QFile::ExeOther);
      process_.setChildProcessModifier([] {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
          ::_exit(127);
      });
    }
    process_.start(path, {QStringLiteral("30")});
    if (!process_.waitForStarted()) return;
    // The kernel names the process once it has run the file; until then it bears its parent's name
    // (this test program's).
    QFile own(QStringLiteral("/proc/self/comm"));
    const QByteArray parentName = own.open(QIODevice::ReadOnly) ? own.readAll() : QByteArray();
    const QString comm = QStringLiteral("/proc/%1/comm").arg(process_.processId());
    for (int tries = 0; tries < 500; ++tries) {
      QFile file(comm);
      if (file.open(QIODevice::ReadOnly) && file.readAll() != parentName) {
        started_ = true;
        return;
      }
      QThread::msleep(2);
    }
  }
  ~NamedProcess() { Stop(); }

  bool Started() const { return started_; }
  void Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished();
  }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  bool started_ = false;
};

// Names of our own, longer than the kernel keeps, so no other process on the machine bears them.
QString UniqueName(const QString& ending) {
  return QStringLiteral("ProbeProgram-") + QUuid::createUuid().toString(QUuid::Id128).left(12) + ending;
}

struct RunningCase {
  const char* description;
  NamedProcess::Kind kind;
  QString runningFile;
  QString lookedFor;
  bool found;
};

void PrintTo(const RunningCase& running, std::ostream* out) { *out << running.description; }

class ProgramRunningTest : public ::testing::TestWithParam<RunningCase> {};

TEST_P(ProgramRunningTest, FindsTheProgramFileByItsNameInAnyCase) {
  const RunningCase& running = GetParam();
  NamedProcess process(running.runningFile, running.kind);
  ASSERT_TRUE(process.Started());
  EXPECT_EQ(IsProgramRunning({QStringLiteral("another.exe"), running.lookedFor}), running.found);
  process.Stop();
  EXPECT_FALSE(IsProgramRunning({running.lookedFor}));
}

const QString kBase = UniqueName(QString());

INSTANTIATE_TEST_SUITE_P(
    Names, ProgramRunningTest,
    ::testing::Values(
        RunningCase{"a program under its own name", NamedProcess::Kind::Binary, kBase + QStringLiteral(".exe"),
                    kBase + QStringLiteral(".exe"), true},
        RunningCase{"a program whose name differs in letter case", NamedProcess::Kind::Binary,
                    kBase.toUpper() + QStringLiteral(".EXE"), kBase + QStringLiteral(".exe"), true},
        RunningCase{"a script run by its interpreter", NamedProcess::Kind::Script, kBase + QStringLiteral(".Exe"),
                    kBase + QStringLiteral(".exe"), true},
        // The kernel keeps only the first 15 bytes of a name: these two agree in them.
        RunningCase{"a program whose name only begins like it", NamedProcess::Kind::Binary,
                    kBase + QStringLiteral(".bak"), kBase + QStringLiteral(".exe"), false},
        RunningCase{"a script whose name only begins like it", NamedProcess::Kind::Script,
                    kBase + QStringLiteral(".exe.sh"), kBase + QStringLiteral(".exe"), false},
        RunningCase{"a short name", NamedProcess::Kind::Binary, QStringLiteral("pq7.exe"), QStringLiteral("PQ7.exe"),
                    true}));

TEST(ProgramRunning, NoNameIsNeverRunning) { EXPECT_FALSE(IsProgramRunning({})); }

// Another user can't hold up this user's wait for an update program by running one of that name.
TEST(ProgramRunning, AnotherUsersProcessNeverCounts) {
  if (::geteuid() != 0) GTEST_SKIP() << "starting another user's process needs root";
  const QString name = UniqueName(QStringLiteral(".exe"));
  for (const NamedProcess::Kind kind : {NamedProcess::Kind::Binary, NamedProcess::Kind::Script}) {
    NamedProcess process(name, kind, NamedProcess::User::Nobody);
    ASSERT_TRUE(process.Started());
    EXPECT_FALSE(IsProgramRunning({name}));
  }
}

// Another user's process chooses its kernel name and its command line: only the file an argument
// names counts, never a name inside an argument or a folder of that name.
TEST(ProgramRunning, WhatAnotherUsersProcessChoosesIsReadAsNames) {
  const QStringList names = {QStringLiteral("PylondexUpdate.exe")};
  EXPECT_EQ(NamesForComm("PylondexUpdate.\n", names), names);
  EXPECT_EQ(NamesForComm("pylondexupdate.", names), names);
  EXPECT_TRUE(NamesForComm("PylondexUpdat", names).isEmpty());
  EXPECT_TRUE(NamesForComm(" \n", names).isEmpty());

  struct Case {
    QByteArray commandLine;
    bool namesFile;
  };
  const Case cases[] = {
      {QByteArray("/opt/PylondexUpdate.exe\0--quiet\0", 24 + 8), true},
      {QByteArray("/bin/sh\0\xff\xfe/PYLONDEXUPDATE.EXE\0", 8 + 22), true},
      {QByteArray("/opt/PylondexUpdate.exe/\0", 25), false},
      {QByteArray("PylondexUpdate.exe.sh\0", 22), false},
      {QByteArray("echo PylondexUpdate.exe", 23), false},
      {QByteArray("\0\0\0", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine.toStdString());
    EXPECT_EQ(CommandLineNamesFile(c.commandLine, names), c.namesFile);
  }
}

}  // namespace
}  // namespace pylondex::platform
