/*
 * Tests the autorun functions against a temporary folder used as a drive root. The Autorun fixture
 * writes program files under that folder. Its Targets helper writes autorun text and runs
 * CollectAutorunTargets on autorun.inf, so each case in a loop overwrites the same file. The test
 * cases fix which commands resolve to files on the drive and spell out the bounds on path, verb
 * and read length. Later tests cover case-insensitive merging, presence under the moved-aside
 * name, and moving the file aside with NeutraliseAutorun.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "detect/autorun.h"
#include "tests/support/fixture_drive.h"

namespace pylondex {
namespace {

using testing::WriteFile;

class Autorun : public ::testing::Test {
 protected:
  // Every expected target is an absolute path under this root, so a match proves the command was
  // resolved onto the drive.
  QString Drive() const { return drive_.path(); }
  // Joins with '/' even though autorun commands use backslashes: the tests expect resolved targets
  // in forward-slash form and in the file's on-disk letter case.
  QString At(const QString& relative) const { return Drive() + QLatin1Char('/') + relative; }
  // Each file holds "MZ"; an ASSERT failing inside this void helper returns only from the helper,
  // so the test goes on with the file missing.
  void Files(std::initializer_list<const char*> names) {
    for (const char* name : names) ASSERT_TRUE(WriteFile(At(QString::fromUtf8(name)), "MZ"));
  }
  // EXPECT_TRUE rather than ASSERT_TRUE, since gtest's ASSERT macros can only be used in functions
  // returning void. Collection always reads autorun.inf, whatever name was written.
  QStringList Targets(const QByteArray& autorun, const QString& name = QStringLiteral("autorun.inf")) {
    EXPECT_TRUE(WriteFile(At(name), autorun));
    QStringList targets;
    CollectAutorunTargets(At(QStringLiteral("autorun.inf")), targets);
    return targets;
  }
  // Destroyed with the fixture, so every test starts on an empty drive.
  QTemporaryDir drive_;
};

TEST_F(Autorun, CommandsNameTheThreatFilesTheyWouldStart) {
  // Besides programs, this holds a text file, a folder named tools, and prog, which has no
  // extension but sits in a folder whose name has a dot. That lets the cases tell a threat
  // extension from any dot in the path.
  Files({"Setup.EXE", "readme.txt", "tools/run.vbs", "my tool.exe", "shortcut.lnk", "drivers.inf", "a.b/prog"});
  // expected lists paths relative to the drive, in the order the targets should come back; an
  // empty list means the command names no target.
  struct Case {
    const char* autorun;
    std::vector<const char*> expected;
  } cases[] = {
      {"[autorun]\nOPEN=Setup.EXE\n", {"Setup.EXE"}},
      {"[AutoRun]\nopen=setup.exe /s\n", {"Setup.EXE"}},
      {"[AutoRun]\nopen=\\Setup.exe\n", {"Setup.EXE"}},
      {"[AutoRun]\nopen=missing.exe\n", {}},
      {"[AutoRun]\nopen=readme.txt\n", {}},
      {"[AutoRun]\nopen=none\n", {}},
      {"[AutoRun]\nshell=install\nshell\\install\\command=tools\\run.vbs\n", {"tools/run.vbs"}},
      {"[AutoRun]\nshell=open\nshell\\open\\command=setup.exe\n", {"Setup.EXE"}},  // read twice, listed once
      {"[AutoRun]\nopen=setup.exe\nshellexecute=SETUP.EXE\n", {"Setup.EXE"}},
      {"[AutoRun]\nshellexecute=my tool.exe -q\n", {"my tool.exe"}},
      {"[AutoRun]\nshell\\explore\\command=shortcut.lnk\nshell\\autoplay\\command=drivers.inf\n", {"shortcut.lnk", "drivers.inf"}},
      {"[AutoRun]\nopen=\"setup.exe\" /s\n", {}},           // quotes stay, so no such file
      {"[AutoRun]\nopen=setup.exe /path=c:\\x.y\n", {}},    // a dot in the arguments spoils the cut
      {"[AutoRun]\nopen=a.b\\prog\n", {}},                  // no threat extension
      {"[AutoRun]\nopen=tools\n", {}},                      // a folder
      {"[Other]\nopen=setup.exe\n", {}},
  };
  // Traced case: "open=setup.exe /s" is cut at the blank and matched without regard to case, so
  // the expected entry is At("Setup.EXE"). The streamed autorun text names the failing case.
  for (const Case& c : cases) {
    QStringList expected;
    for (const char* name : c.expected) expected << At(QString::fromUtf8(name));
    EXPECT_EQ(Targets(c.autorun), expected) << c.autorun;
  }
}

TEST_F(Autorun, NothingOffTheDriveIsEverATarget) {
  QTemporaryDir outside;
  ASSERT_TRUE(WriteFile(outside.path() + QStringLiteral("/payload.exe"), "MZ"));
  ASSERT_TRUE(QFile::link(outside.path(), At(QStringLiteral("escape"))));
  ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/payload.exe"), At(QStringLiteral("link.exe"))));
  // A relative path that climbs out of the drive with ".." steps, rewritten with backslashes so it
  // reads as an autorun command would.
  const QString upward = QDir(Drive()).relativeFilePath(outside.path() + QStringLiteral("/payload.exe")).replace(QLatin1Char('/'), QLatin1Char('\\'));
  const QByteArray commands[] = {
      "open=" + upward.toUtf8(),
      "open=" + (outside.path() + QStringLiteral("/payload.exe")).toUtf8(),
      "open=C:\\payload.exe",
      "open=escape\\payload.exe",
      "open=link.exe",
  };
  for (const QByteArray& command : commands) EXPECT_EQ(Targets("[AutoRun]\n" + command + "\n"), QStringList()) << command.constData();
}

// A command holding a NUL names no file: the system would look at the name before the NUL only.
TEST_F(Autorun, CommandWithANulNamesNoTarget) {
  // Both files exist, so only the NUL can be why these commands resolve to nothing.
  Files({"a b.com", "notes.txt"});
  for (QString command : {QStringLiteral("a b.com") + QChar(u'\0') + QStringLiteral("o\x02a b.com l"),
                          QStringLiteral("notes.txt") + QChar(u'\0') + QStringLiteral(".exe")}) {
    // Kept to show that a refused command is left as it was; on success the argument is rewritten
    // to the target's path.
    const QString given = command;
    EXPECT_FALSE(ResolveAutorunCommand(command, Drive()));
    EXPECT_EQ(command, given);
  }
}

TEST_F(Autorun, OverLongCommandsNameNoTarget) {
  // A real file whose name is as long as a name may be; the command naming it is far too long.
  const QString longName = QString(240, QLatin1Char('n')) + QStringLiteral(".exe");
  // The name is 244 characters: 240 letters plus ".exe".
  ASSERT_TRUE(WriteFile(At(QStringLiteral("d1/d2/") + longName), "MZ"));
  EXPECT_EQ(Targets("[AutoRun]\nopen=d1\\d2\\" + longName.toUtf8() + "\n").size(), 1);
  // "." components change nothing on the way but make the command longer than a path may be.
  const QByteArray padded = "d1\\" + QByteArray(".\\").repeated(200) + "d2\\" + longName.toUtf8();
  EXPECT_EQ(Targets("[AutoRun]\nopen=" + padded + "\n"), QStringList());
  // The verb here is 150 characters long, well past the 99 that
  // ValuesAreCutToTheirBuffersBeforeTheirArguments treats as the longest.
  EXPECT_EQ(Targets("[AutoRun]\nshell=" + QByteArray(150, 'v') + "\nshell\\" + QByteArray(150, 'v') + "\\command=x.exe\n"), QStringList());
}

TEST_F(Autorun, APathOf511CharactersIsTheLongestThatNamesATarget) {
  // "X:\" + 200 + "\" + 200 + "\" + the file's name: 511 characters, then 512.
  const QString folders = QString(200, QLatin1Char('a')) + QLatin1Char('/') + QString(200, QLatin1Char('b')) + QLatin1Char('/');
  struct Case {
    int nameChars;  // ".exe" included
    bool found;
  };
  // Traced: 3 + 200 + 1 + 200 + 1 + 106 = 511 is found; with 107 the total is 512 and the command
  // is refused.
  for (const Case& c : {Case{106, true}, Case{107, false}}) {
    const QString name = QString(c.nameChars - 4, QLatin1Char('c')) + QStringLiteral(".exe");
    ASSERT_TRUE(WriteFile(At(folders + name), "MZ"));
    QString command = QString(folders).replace(QLatin1Char('/'), QLatin1Char('\\')) + name;
    // Checks the arithmetic itself, so a change to the folder lengths can't silently move the case
    // off the boundary.
    ASSERT_EQ(3 + command.size(), c.found ? 511 : 512);
    EXPECT_EQ(ResolveAutorunCommand(command, Drive()), c.found) << c.nameChars;
    if (c.found) {
      // On success the command is replaced by the forward-slash absolute path of the file.
      EXPECT_EQ(command, At(folders + name));
    }
  }
}

TEST_F(Autorun, ValuesAreCutToTheirBuffersBeforeTheirArguments) {
  Files({"run.exe"});
  // A thousand blanks push whatever follows past the end of the value's buffer, so only run.exe
  // stays inside the kept head.
  const QByteArray padding(1000, ' ');
  const QByteArray verb(99, 'v');  // as long as a verb may be
  const QByteArray lines[] = {
      "open=run.exe" + padding + "then anything",
      "shell\\autoplay\\command=run.exe" + padding + "/dir=a.b",  // the dot past the cut is not seen
      "shellexecute=" + padding + "run.exe" + padding,              // blanks around the value go first
      "shell=" + verb + "tail\nshell\\" + verb + "\\command=run.exe",  // the verb keeps its head too
  };
  for (const QByteArray& line : lines)
    EXPECT_EQ(Targets("[AutoRun]\n" + line + "\n"), QStringList{At(QStringLiteral("run.exe"))}) << line.left(60).constData();
}

TEST_F(Autorun, OnlyTheStartOfTheFileIsRead) {
  Files({"first.exe", "late.exe"});
  const QByteArray head = "[AutoRun]\nopen=first.exe\n";
  const QByteArray last = "shellexecute=late.exe\n";
  // The last line ends right at the bound, or begins right after it.
  const QByteArray within = head + QByteArray(kMaxAutorunBytes - head.size() - last.size(), '\n') + last;
  // Here the filler brings head up to the bound, so last starts at byte kMaxAutorunBytes and is
  // never read.
  const QByteArray beyond = head + QByteArray(kMaxAutorunBytes - head.size(), '\n') + last;
  EXPECT_EQ(Targets(within), (QStringList{At(QStringLiteral("first.exe")), At(QStringLiteral("late.exe"))}));
  EXPECT_EQ(Targets(beyond), QStringList{At(QStringLiteral("first.exe"))});
}

TEST_F(Autorun, BinaryOrTruncatedFilesAreReadSafely) {
  Files({"run.exe"});
  QByteArray binary(kMaxAutorunBytes / 2, '\0');
  // Fills every byte value below 251, NUL included. The product is taken in 64 bits so it cannot
  // overflow int for large i.
  for (int i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((static_cast<qint64>(i) * 7919) % 251);
  binary += "\n[AutoRun]\nopen=run.exe";  // truncated: no final line end
  EXPECT_EQ(Targets(binary), QStringList{At(QStringLiteral("run.exe"))});
}

// A folder named autorun.inf yields no targets, does not count as present, and is left where it
// is, while NeutraliseAutorun still reports success.
TEST_F(Autorun, OnlyFilesAreAnalysed) {
  QDir(Drive()).mkdir(QStringLiteral("autorun.inf"));
  QStringList targets;
  EXPECT_EQ(CollectAutorunTargets(At(QStringLiteral("autorun.inf")), targets), 0);
  EXPECT_FALSE(AutorunPresent(At(QStringLiteral("autorun.inf")), kRenameSuffix.toString()));
  EXPECT_TRUE(NeutraliseAutorun(At(QStringLiteral("autorun.inf")), At(QStringLiteral("autorun.inf.ren")), kRenameSuffix.toString()));
  EXPECT_TRUE(QFileInfo(At(QStringLiteral("autorun.inf"))).isDir());  // a folder is not moved
}

// MergeUnique appends each path not already present, comparing without letter case. The first
// spelling wins, also among duplicates within the input itself, and an empty input changes
// nothing.
TEST_F(Autorun, MergeUniqueIgnoresLetterCase) {
  QStringList into{QStringLiteral("/m/RUN.EXE")};
  MergeUnique({QStringLiteral("/m/run.exe"), QStringLiteral("/m/b.exe"), QStringLiteral("/m/B.EXE")}, into);
  EXPECT_EQ(into, (QStringList{QStringLiteral("/m/RUN.EXE"), QStringLiteral("/m/b.exe")}));
  QStringList empty;
  MergeUnique({QStringLiteral("/m/a.exe"), QStringLiteral("/m/A.exe")}, empty);
  EXPECT_EQ(empty, QStringList{QStringLiteral("/m/a.exe")});
  MergeUnique({}, empty);
  EXPECT_EQ(empty.size(), 1);
}

TEST_F(Autorun, PresentUnderEitherName) {
  const QString autorun = At(QStringLiteral("autorun.inf"));
  EXPECT_FALSE(AutorunPresent(autorun, kRenameSuffix.toString()));
  // An upper-case moved-aside name still counts: the lookup ignores letter case in both the name
  // and the suffix.
  ASSERT_TRUE(WriteFile(At(QStringLiteral("AUTORUN.INF.REN")), "x"));
  EXPECT_TRUE(AutorunPresent(autorun, kRenameSuffix.toString()));
  ASSERT_TRUE(WriteFile(At(QStringLiteral("run.exe.ren")), "x"));
  EXPECT_FALSE(AutorunPresent(At(QStringLiteral("run.exe")), kRenameSuffix.toString()));  // only ".inf" falls back
}

// The real file is spelled AutoRun.INF and is hidden, and an older moved copy already exists. The
// move must still happen, replacing "old" with "new".
TEST_F(Autorun, NeutraliseMovesTheFileAsideOverAnyEarlierOne) {
  const QString autorun = At(QStringLiteral("AutoRun.INF"));
  const QString moved = At(QStringLiteral("autorun.inf.ren"));
  ASSERT_TRUE(WriteFile(autorun, "new"));
  ASSERT_TRUE(testing::SetHidden(autorun));
  ASSERT_TRUE(WriteFile(moved, "old"));
  EXPECT_TRUE(NeutraliseAutorun(At(QStringLiteral("autorun.inf")), moved, kRenameSuffix.toString()));
  EXPECT_FALSE(QFile::exists(autorun));
  QFile file(moved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("new"));

  // A folder in the way is moved aside to autorun.inf.ren.ren first.
  ASSERT_TRUE(QFile::remove(moved));
  // A folder already holding the moved-aside name is itself pushed aside one suffix further, so
  // the file can take the name.
  QDir(Drive()).mkdir(QStringLiteral("autorun.inf.ren"));
  ASSERT_TRUE(WriteFile(autorun, "again"));
  EXPECT_TRUE(NeutraliseAutorun(At(QStringLiteral("autorun.inf")), moved, kRenameSuffix.toString()));
  EXPECT_TRUE(QFileInfo(At(QStringLiteral("autorun.inf.ren.ren"))).isDir());
  EXPECT_TRUE(QFileInfo(moved).isFile());

  // Nothing to move: done.
  EXPECT_TRUE(NeutraliseAutorun(At(QStringLiteral("autorun.inf")), moved, kRenameSuffix.toString()));
}

}  // namespace
}  // namespace pylondex
