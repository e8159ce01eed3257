/*
 * Tests the helpers that run other programs. RunProgram runs a program to its end or its time
 * limit and reports whether it exited with zero. FindProgramOnPath and FindSystemProgram look
 * names up on PATH. StartProgram starts a program without waiting, and StartedProgramEnded is
 * polled until it can tell how that program ended. The PATH tests set the environment through
 * ScopedEnvironment and place small shell scripts in temporary folders.
 */
#include "platform/processes/run_program.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/fake_udevadm.h"
#include "tests/support/scoped_environment.h"

namespace pylondex::platform {
namespace {

// The third argument is the time allowed in milliseconds; a program that cannot be started answers
// false, just like a nonzero exit.
TEST(RunProgram, AnswersWhetherTheProgramEndedWithZero) {
  EXPECT_TRUE(RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")}, 5000));
  EXPECT_FALSE(RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}, 5000));
  EXPECT_FALSE(RunProgram(QStringLiteral("/no/such/program"), {}, 5000));
}

TEST(RunProgram, AProgramPastItsTimeIsKilled) {
  QElapsedTimer clock;
  clock.start();
  // 200 ms is far below the script's 30 s sleep, and the 10 s ceiling shows that the call returned
  // without waiting for the sleep to finish.
  EXPECT_FALSE(RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30")}, 200));
  EXPECT_LT(clock.elapsed(), 10000);
}

TEST(RunProgram, FindsProgramsOnPathOnly) {
  testing::FakeUdevadm udevadm;
  EXPECT_TRUE(FindProgramOnPath(QStringLiteral("udevadm")).endsWith(QStringLiteral("/udevadm")));
  EXPECT_TRUE(FindProgramOnPath(QStringLiteral("sh")).isEmpty());  // PATH holds the stand-in's folder alone
  // A test build takes system tools from PATH too, so that tests can put stand-ins there.
  EXPECT_EQ(FindSystemProgram(QStringLiteral("udevadm")), FindProgramOnPath(QStringLiteral("udevadm")));
  // sh is missing from PATH here, so FindSystemProgram finds nothing either, although sh exists on
  // the machine.
  EXPECT_TRUE(FindSystemProgram(QStringLiteral("sh")).isEmpty());
}

// A started program's end, as the update launcher waits for it.
TEST(RunProgram, AStartedProgramsEndIsToldOnce) {
  QTemporaryDir folder;
  const auto script = [&](const QString& name, const QByteArray& body, QFile::Permissions mode) {
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(mode);
    return file.fileName();
  };
  const auto kRun = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  // Polls every 5 ms, up to 2000 times (about 10 s), until StartedProgramEnded gives an answer;
  // nullopt from it means the program is still running, and nullopt is also what comes back if
  // time runs out.
  const auto ending = [](qint64 id) {
    std::optional<bool> ended;
    for (int tries = 0; tries < 2000 && !ended; ++tries) {
      ended = StartedProgramEnded(id);
      if (!ended) QThread::msleep(5);
    }
    return ended;
  };

  const qint64 well = StartProgram(script(QStringLiteral("well"), "exit 0\n", kRun));
  ASSERT_GE(well, 0);
  EXPECT_EQ(ending(well), std::optional<bool>(true));
  EXPECT_EQ(StartedProgramEnded(well), std::optional<bool>(false));  // gone: told once

  const qint64 failing = StartProgram(script(QStringLiteral("failing"), "exit 3\n", kRun));
  ASSERT_GE(failing, 0);
  EXPECT_EQ(ending(failing), std::optional<bool>(false));

  // A script that kills itself with SIGKILL ends without an exit status, and that counts as false.
  const qint64 killed = StartProgram(script(QStringLiteral("killed"), "kill -KILL $$\n", kRun));
  ASSERT_GE(killed, 0);
  EXPECT_EQ(ending(killed), std::optional<bool>(false));

  // exec makes sleep replace the shell, so the id StartProgram returned is sleep's own, and the
  // SIGKILL sent to that id below ends it.
  const qint64 running = StartProgram(script(QStringLiteral("running"), "exec sleep 30\n", kRun));
  ASSERT_GE(running, 0);
  EXPECT_EQ(StartedProgramEnded(running), std::nullopt);
  ::kill(static_cast<pid_t>(running), SIGKILL);
  EXPECT_EQ(ending(running), std::optional<bool>(false));

  // A file without the execute bit, and a file that does not exist, are both refused at start with
  // -1.
  EXPECT_EQ(StartProgram(script(QStringLiteral("not executable"), "exit 0\n", QFile::ReadOwner | QFile::WriteOwner)), -1);
  EXPECT_EQ(StartProgram(folder.filePath(QStringLiteral("missing"))), -1);
}

// A program in a folder of its own, with the file's and the folder's modes given.
QString PlaceProgram(const QString& root, const QString& folderName, QFile::Permissions fileMode, mode_t folderMode) {
  const QString folder = root + QLatin1Char('/') + folderName;
  QDir().mkpath(folder);
  QFile program(folder + QStringLiteral("/tool"));
  // An empty string tells the caller that the file could not be made.
  if (!program.open(QIODevice::WriteOnly)) return {};
  program.write("#!/bin/sh\n");
  program.close();
  program.setPermissions(fileMode);
  ::chmod(QFile::encodeName(folder).constData(), folderMode);
  return folder;
}

// Of the six PATH entries, only the last one yields the program. The others are a relative entry,
// a folder holding a file others may write, a folder others may write, a link to that writable
// file, and a file without execute bits.
TEST(RunProgram, SkipsProgramsThatOthersCanChange) {
  QTemporaryDir root;
  const auto kOwn = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  const QString writableFile = PlaceProgram(root.path(), QStringLiteral("a"), kOwn | QFile::WriteOther | QFile::ExeOther, 0755);
  const QString writableFolder = PlaceProgram(root.path(), QStringLiteral("b"), kOwn, 0777);
  const QString linkToWritable = root.path() + QStringLiteral("/c");
  QDir().mkpath(linkToWritable);
  QFile::link(writableFile + QStringLiteral("/tool"), linkToWritable + QStringLiteral("/tool"));
  const QString notExecutable = PlaceProgram(root.path(), QStringLiteral("d"), QFile::ReadOwner | QFile::WriteOwner, 0755);
  const QString good = PlaceProgram(root.path(), QStringLiteral("e"), kOwn, 0755);
  testing::ScopedEnvironment environment;
  environment.Set("PATH", QStringList{QStringLiteral("relative"), writableFile, writableFolder, linkToWritable, notExecutable,
                                      good}
                              .join(QLatin1Char(':')));
  EXPECT_EQ(FindProgramOnPath(QStringLiteral("tool")), good + QStringLiteral("/tool"));
  // A name holding a slash is not looked up on PATH, so nothing is found.
  EXPECT_TRUE(FindProgramOnPath(QStringLiteral("e/tool")).isEmpty());
}

}  // namespace
}  // namespace pylondex::platform
