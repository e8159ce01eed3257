/*
 * Checks that RunProgram answers true only for a zero exit and stops a program that runs past its
 * time limit, and that FindProgramOnPath searches the PATH entries alone. The lookup passes over
 * any folder or file that others can change. PlaceProgram builds each candidate folder with the
 * file and folder modes it is given. The last test lists every rejected folder on PATH ahead of
 * the one acceptable folder, so only that folder's tool can come back.
 */
#include "platform/run_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/fake_udevadm.h"
#include "tests/support/scoped_environment.h"

namespace pylondex::platform {
namespace {

TEST(RunProgram, AnswersWhetherTheProgramEndedWithZero) {
  EXPECT_TRUE(RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")}, 5000));
  EXPECT_FALSE(RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}, 5000));
  // A program that cannot be started gets the same false answer as one that exits with a non-zero
  // code.
  EXPECT_FALSE(RunProgram(QStringLiteral("/no/such/program"), {}, 5000));
}

TEST(RunProgram, AProgramPastItsTimeIsKilled) {
  QElapsedTimer clock;
  clock.start();
  // Left alone, `sleep 30` takes 30 seconds; with a limit of 200 the call returns false, and the
  // bound at the next line shows the child was stopped rather than waited for.
  EXPECT_FALSE(RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30")}, 200));
  EXPECT_LT(clock.elapsed(), 10000);
}

TEST(RunProgram, FindsProgramsOnPathOnly) {
  testing::FakeUdevadm udevadm;
  EXPECT_TRUE(FindProgramOnPath(QStringLiteral("udevadm")).endsWith(QStringLiteral("/udevadm")));
  // /bin/sh exists on the machine, so an empty answer shows the lookup uses PATH and no built-in
  // folder list.
  EXPECT_TRUE(FindProgramOnPath(QStringLiteral("sh")).isEmpty());  // PATH holds the stand-in's folder alone
}

// A program in a folder of its own, with the file's and the folder's modes given.
QString PlaceProgram(const QString& root, const QString& folderName, QFile::Permissions fileMode, mode_t folderMode) {
  const QString folder = root + QLatin1Char('/') + folderName;
  QDir().mkpath(folder);
  QFile program(folder + QStringLiteral("/tool"));
  if (!program.open(QIODevice::WriteOnly)) return {};
  program.write("#!/bin/sh\n");
  program.close();
  // Modes are set after the script is written and closed, so the chosen mode can never block the
  // write.
  program.setPermissions(fileMode);
  ::chmod(QFile::encodeName(folder).constData(), folderMode);
  return folder;
}

TEST(RunProgram, SkipsProgramsThatOthersCanChange) {
  QTemporaryDir root;
  const auto kOwn = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  // Folder a's tool can be written by others, while b's folder is writable by all (0777).
  const QString writableFile = PlaceProgram(root.path(), QStringLiteral("a"), kOwn | QFile::WriteOther | QFile::ExeOther, 0755);
  const QString writableFolder = PlaceProgram(root.path(), QStringLiteral("b"), kOwn, 0777);
  const QString linkToWritable = root.path() + QStringLiteral("/c");
  QDir().mkpath(linkToWritable);
  // Folder c holds only a link to a's tool, so the lookup must judge the file the link points to.
  QFile::link(writableFile + QStringLiteral("/tool"), linkToWritable + QStringLiteral("/tool"));
  // Folder d's tool lacks any execute bit, while e meets every rule and comes last on PATH after a
  // relative entry.
  const QString notExecutable = PlaceProgram(root.path(), QStringLiteral("d"), QFile::ReadOwner | QFile::WriteOwner, 0755);
  const QString good = PlaceProgram(root.path(), QStringLiteral("e"), kOwn, 0755);
  testing::ScopedEnvironment environment;
  environment.Set("PATH", QStringList{QStringLiteral("relative"), writableFile, writableFolder, linkToWritable, notExecutable,
                                      good}
                              .join(QLatin1Char(':')));
  // Every entry ahead of e is skipped, so e's tool is the answer even though each earlier folder
  // also holds a tool.
  EXPECT_EQ(FindProgramOnPath(QStringLiteral("tool")), good + QStringLiteral("/tool"));
  // A name holding a slash yields nothing, even though root/e/tool is the accepted program.
  EXPECT_TRUE(FindProgramOnPath(QStringLiteral("e/tool")).isEmpty());
}

}  // namespace
}  // namespace pylondex::platform
