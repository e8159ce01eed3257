// pylondex-scan itself, run as a user runs it over fixture sticks: its lines and JSON objects, its
// exit statuses, deletion through the quarantine, and the hostile sticks (links off the stick,
// objects where a file is expected, names that would break a line or a terminal, a read-only stick).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "platform/files/native_path.h"
#include "tests/support/clamd_fixture.h"
#include "tests/support/fake_socket.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/hostile_stick.h"
#include "tests/support/temp_home.h"

// Declared so that posix_spawn in RunOnTerminal can hand the test's own environment to the program
// unchanged.
extern char** environ;

namespace pylondex {
namespace {

using testing::FilesBelow;
using testing::HostileStick;
using testing::WriteFile;

// Exit statuses the program ends with. A risky file alone still gives kThreatsFound, as the second
// --delete run shows.
constexpr int kNothingFound = 0;
constexpr int kThreatsFound = 1;
// An error outranks findings: a missing folder beside a threat, or a failed quarantine, ends with
// 2 even though threat lines are printed.
constexpr int kError = 2;
// Far beyond what any of these sticks needs, even under the sanitizers on a busy machine.
constexpr int kTimeoutMs = 120000;

// The result of one run. ended is true only for a normal exit within the timeout, and status stays
// -1 when the program could not start or was killed.
struct ScanRun {
  bool ended = false;
  int status = -1;
  QByteArray out;
  QByteArray err;

  // Splits standard output on '\n' and drops the empty piece after the last newline, so "a\nb\n"
  // gives {"a", "b"}. It then sorts, so a comparison never depends on the order in which the scan
  // met files.
  QList<QByteArray> Lines() const {
    QList<QByteArray> lines = out.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  // Each line read as a JSON object; a line that is none fails the test.
  QList<QJsonObject> Objects() const {
    QList<QJsonObject> objects;
    for (const QByteArray& line : Lines()) {
      QJsonParseError error{};
      const QJsonDocument document = QJsonDocument::fromJson(line, &error);
      EXPECT_TRUE(error.error == QJsonParseError::NoError && document.isObject()) << "not a JSON object: " << line.toStdString();
      // A line that fails to parse still adds an empty object, so size checks such as the one in
      // KnownMalwareByItsSignature count it.
      objects.append(document.object());
    }
    return objects;
  }
};

// Runs the program with `arguments`, its output piped; as the user "nobody" with `asNobody`, in
// `folder` when one is given.
ScanRun RunScan(const QStringList& arguments, bool asNobody = false, const QString& folder = {}) {
  QProcess process;
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  if (asNobody) {
    // The modifier runs in the child between fork and exec. Supplementary groups are dropped
    // first, because after setuid the process can no longer change them. Any failure exits with
    // 99, so a child still holding root's rights never runs the program.
    process.setChildProcessModifier([] {
      const gid_t nobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(99);
    });
  }
  process.start(QStringLiteral(PYLONDEX_SCAN), arguments);
  ScanRun run;
  // On timeout the process is killed and reaped, and the run comes back with ended false, so
  // ASSERT_TRUE(run.ended) fails instead of the test hanging.
  if (!process.waitForFinished(kTimeoutMs)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  // A crash gives CrashExit, so ended is false even though exitCode then holds some value.
  run.ended = process.exitStatus() == QProcess::NormalExit;
  run.status = process.exitCode();
  // Both streams are piped separately, so warnings on standard error never mix into the lines that
  // Lines() compares.
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

// The program with a terminal for its output: all it wrote there, as the terminal passed it on.
ScanRun RunOnTerminal(const QStringList& arguments) {
  ScanRun run;
  int master = -1;
  int slave = -1;
  // The program writes to the slave side and the test reads from the master side what the terminal
  // passed on. Without a pty the run returns with ended false.
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  // Arguments reach posix_spawn as native bytes, with the program's path as argv[0]. native owns
  // the bytes that argv points into, so it must outlive the spawn.
  QList<QByteArray> native{QByteArray(PYLONDEX_SCAN)};
  for (const QString& argument : arguments) native.append(platform::NativePath(argument));
  std::vector<char*> argv;
  for (QByteArray& one : native) argv.push_back(one.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is the terminal. Standard error goes to /dev/null, so warnings stay out
  // of out. The child closes its copy of master, leaving the test as the only reader.
  posix_spawn_file_actions_adddup2(&actions, slave, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, master);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, PYLONDEX_SCAN, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(slave);
  if (spawned != 0) {
    ::close(master);
    return run;
  }
  // The terminal reads as ended (EIO) once the program and every copy of its side are gone.
  char buffer[4096];
  // Reads until read returns 0 or fails with anything but EINTR. Each partial read is appended.
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      run.out.append(buffer, got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(master);
  // The child is reaped only after its output is drained; otherwise a program blocked writing to a
  // full terminal would never exit.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // If a signal ended the program, ended is false and status holds no meaningful exit code.
  run.ended = WIFEXITED(status);
  run.status = WEXITSTATUS(status);
  return run;
}

// Takes a copy and sorts it the same way as Lines(), so expected lists compare equal regardless of
// how they were written.
QList<QByteArray> Sorted(QList<QByteArray> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

class ScanProgram : public ::testing::Test {
 protected:
  // Runs once for the whole suite, before the first test's fixture is set up.
  static void SetUpTestSuite() { testing::EnterStickSpace(); }
  // Qt can't remove what it can't name: copies of threats whose names are not UTF-8 go by bytes.
  void TearDown() override {
    // Each name FilesBelow gives is joined as raw bytes to the folder's native path and unlinked,
    // so copies whose names are not UTF-8 are removed too.
    const QByteArray folder = Native(QuarantineFolder()) + '/';
    for (const auto& [name, bytes] : FilesBelow(QuarantineFolder())) ::unlink((folder + name).constData());
  }

  // The quarantine lies below home_'s data folder, so where it is depends on that test home.
  QString QuarantineFolder() const { return home_.DataHome() + QStringLiteral("/Morvelhaven Lab/Pylondex/quarantine"); }
  // Only plain files are listed, sorted by name, so the result compares directly with a written
  // QStringList; hidden files are left out.
  QStringList Quarantined() const { return QDir(QuarantineFolder()).entryList(QDir::Files, QDir::Name); }
  // A stick's root in the output: its path as bytes.
  static QByteArray Native(const QString& path) { return platform::NativePath(path); }

  // gtest builds a new fixture object for each test, so each test gets its own home and fixture
  // system.
  testing::TempHome home_;
  testing::FixtureSystem system_;
};

// The ordinary stick: a hidden program in the root and a script in a folder are threats; a visible
// program and an autorun.inf the scan leaves to the examination.
void FillWithLauncher(const QString& root) {
  ASSERT_TRUE(testing::FillOrdinary(root));
  // The link launcher adds one risky finding beside the ordinary fill's two threats.
  ASSERT_TRUE(WriteFile(root + QStringLiteral("/docs/site.desktop"), "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n"));
}

TEST_F(ScanProgram, TextAndJsonOverAFolderAndOverTheMountedSticks) {
  const QString root = system_.AddVolume(QStringLiteral("ORDINARY"));
  FillWithLauncher(root);
  const QByteArray at = Native(root);
  // Each expected line is the root's native bytes, the path below it, then ": " and the kind. The
  // visible program and the autorun.inf give no line.
  const QList<QByteArray> expected =
      Sorted({at + "/photo.jpg.exe: threat", at + "/docs/tool.vbs: threat", at + "/docs/site.desktop: risky"});

  // Named on the command line, and found as the one USB stick mounted.
  for (const QStringList& arguments : {QStringList{root}, QStringList{}}) {
    const ScanRun run = RunScan(arguments);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, kThreatsFound) << run.err.toStdString();
    EXPECT_EQ(run.Lines(), expected);
    // With standard output piped there must be no escape byte; a progress line would bring one.
    EXPECT_FALSE(run.out.contains('\x1b')) << "a progress line in piped output";
    // SetClamdSocket is not called here, so the program warns on standard error that signature
    // checks are off.
    EXPECT_TRUE(run.err.contains("signature checks are off")) << run.err.toStdString();
  }

  const ScanRun json = RunScan({QStringLiteral("--json"), root});
  EXPECT_EQ(json.status, kThreatsFound);
  QList<QByteArray> read;
  for (const QJsonObject& object : json.Objects()) {
    // Without --delete an object carries no "action" key.
    EXPECT_FALSE(object.contains(QStringLiteral("action")));
    // path and kind are rebuilt into the text form, so the JSON output is checked against the same
    // expected list as the text output.
    read.append(object.value(QStringLiteral("path")).toString().toUtf8() + ": " + object.value(QStringLiteral("kind")).toString().toUtf8());
  }
  EXPECT_EQ(Sorted(read), expected);
  // A scan without --delete deletes nothing.
  EXPECT_TRUE(QFile::exists(root + QStringLiteral("/photo.jpg.exe")));
  EXPECT_TRUE(Quarantined().isEmpty());
}

struct StatusCase {
  const char* description;
  // Makes what the case needs below `base` (a clean stick with a threat folder "bad" and a clean
  // folder "clean"); answers the arguments.
  std::function<QStringList(const QString& base)> arguments;
  // The exit status the case must end with.
  int status;
  QList<QByteArray> lines;  // with "@" for `base`
  QByteArray error;         // part of standard error
};

// Lets gtest print a case by its description instead of the raw bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.description; }

// Runs each StatusCase on the ScanProgram fixture, so every case gets its own home and fixture
// system.
class ScanStatuses : public ScanProgram, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ScanStatuses, EndWithTheStatusScannersAnswer) {
  const StatusCase& c = GetParam();
  // AddVolume is only used to make base and its folders; the volume is unmounted before the run.
  const QString base = system_.AddVolume(QStringLiteral("BASE"));
  ASSERT_TRUE(WriteFile(base + QStringLiteral("/bad/run.vbs"), "WScript"));
  ASSERT_TRUE(WriteFile(base + QStringLiteral("/clean/notes.txt"), "text"));
  system_.RemoveVolume(base);  // no stick is mounted unless the case mounts one
  // base is the working folder, so relative paths such as "./clean/../bad" resolve below it.
  const ScanRun run = RunScan(c.arguments(base), false, base);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, c.status) << run.err.toStdString();
  QList<QByteArray> lines;
  // line is a copy, so replacing "@" with base's native bytes leaves the case's own lines
  // unchanged.
  for (QByteArray line : c.lines) lines.append(line.replace("@", Native(base)));
  EXPECT_EQ(run.Lines(), Sorted(lines));
  // contains("") is always true, so cases with an empty error place no check on standard error.
  EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
}

// The empty first argument gives the instantiation no prefix in the test names.
INSTANTIATE_TEST_SUITE_P(
    , ScanStatuses,
    ::testing::Values(
        StatusCase{"a clean folder", [](const QString& b) { return QStringList{b + QStringLiteral("/clean")}; }, kNothingFound, {}, ""},
        StatusCase{"a folder with a threat, by a path from the working folder",
                   [](const QString&) { return QStringList{QStringLiteral("./clean/../bad")}; }, kThreatsFound,
                   {"@/bad/run.vbs: threat"}, ""},
        StatusCase{"the same folder twice is scanned once",
                   [](const QString& b) { return QStringList{b + QStringLiteral("/bad"), b + QStringLiteral("/bad/")}; },
                   kThreatsFound, {"@/bad/run.vbs: threat"}, ""},
        StatusCase{"a link that the user names is followed to its folder",
                   [](const QString& b) {
                     ::symlink("bad", platform::NativePath(b + QStringLiteral("/link")).constData());
                     // The target "bad" is relative, so it resolves beside the link inside base.
                     return QStringList{b + QStringLiteral("/link")};
                   },
                   kThreatsFound, {"@/bad/run.vbs: threat"}, ""},
        StatusCase{"a missing folder beside one with a threat",
                   [](const QString& b) { return QStringList{b + QStringLiteral("/gone"), b + QStringLiteral("/bad")}; }, kError,
                   {"@/bad/run.vbs: threat"}, "/gone: No such file or directory"},
        StatusCase{"a file", [](const QString& b) { return QStringList{b + QStringLiteral("/clean/notes.txt")}; }, kError, {},
                   "notes.txt: Not a directory"},
        StatusCase{"a FIFO is never opened to wait on",
                   [](const QString& b) {
                     ::mkfifo(platform::NativePath(b + QStringLiteral("/pipe")).constData(), 0644);
                     // The FIFO is rejected as "Not a directory" without being opened. The clean
                     // folder beside it adds no lines, yet the status is still kError.
                     return QStringList{b + QStringLiteral("/pipe"), b + QStringLiteral("/clean")};
                   },
                   kError, {}, "/pipe: Not a directory"},
        StatusCase{"a name that would break the line is escaped in the error",
                   [](const QString& b) { return QStringList{b + QStringLiteral("/no\nsuch\x1b")}; }, kError, {},
                   "/no\\nsuch\\x1b: No such file or directory"},
        StatusCase{"no folder and no stick mounted", [](const QString&) { return QStringList{}; }, kError, {},
                   "no USB stick is mounted"},
        StatusCase{"an unknown option scans nothing",
                   [](const QString& b) { return QStringList{QStringLiteral("--deleet"), b + QStringLiteral("/bad")}; }, kError, {},
                   "unknown option '--deleet'"}));

// Help and version both print to standard output and end with status 0.
TEST_F(ScanProgram, HelpAndVersionTellWhatTheyShould) {
  const ScanRun help = RunScan({QStringLiteral("--help")});
  EXPECT_EQ(help.status, kNothingFound);
  EXPECT_TRUE(help.out.startsWith("Usage: pylondex-scan")) << help.out.toStdString();
  EXPECT_TRUE(help.out.contains("--delete"));
  const ScanRun version = RunScan({QStringLiteral("--version")});
  EXPECT_EQ(version.status, kNothingFound);
  // The version line must be exactly the program's name, a fixed name in parentheses, the build's
  // PYLONDEX_VERSION and one newline.
  EXPECT_EQ(version.out, "pylondex-scan (Keldrum Guardian) " PYLONDEX_VERSION "\n");
}

TEST_F(ScanProgram, AFolderThatCannotBeReadIsAnErrorAndTheOthersAreStillScanned) {
  const QTemporaryDir dir;
  const QString locked = dir.path() + QStringLiteral("/locked");
  const QString open = dir.path() + QStringLiteral("/open");
  ASSERT_TRUE(WriteFile(locked + QStringLiteral("/x.vbs"), "WScript"));
  ASSERT_TRUE(WriteFile(open + QStringLiteral("/y.vbs"), "WScript"));
  // Root reads any folder: the program then runs as nobody, who must reach the folders.
  const bool asNobody = ::geteuid() == 0;
  // The temporary folder is open to others for passing through only, so nobody can reach locked
  // and open by path.
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
  ASSERT_EQ(::chmod(platform::NativePath(open).constData(), 0755), 0);
  // Mode 0 keeps everyone but root out of locked, which is why root runs the program as nobody.
  ASSERT_EQ(::chmod(platform::NativePath(locked).constData(), 0), 0);
  const ScanRun run = RunScan({locked, open}, asNobody);
  ::chmod(platform::NativePath(locked).constData(), 0755);
  ASSERT_TRUE(run.ended);
  // Any unreadable folder makes the status kError, even though open was still scanned and a threat
  // was found there.
  EXPECT_EQ(run.status, kError);
  EXPECT_TRUE(run.err.contains("/locked: Permission denied")) << run.err.toStdString();
  EXPECT_EQ(run.Lines(), QList<QByteArray>{Native(open) + "/y.vbs: threat"});
}

TEST_F(ScanProgram, DeleteSendsThreatsThroughTheQuarantineAndKeepsRiskyFiles) {
  const QString root = system_.AddVolume(QStringLiteral("ORDINARY"));
  FillWithLauncher(root);
  const QByteArray at = Native(root);

  const ScanRun run = RunScan({QStringLiteral("--delete"), QStringLiteral("--json"), root});
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, kThreatsFound) << run.err.toStdString();
  QList<QByteArray> read;
  for (const QJsonObject& object : run.Objects()) {
    // A missing action reads as "-", so the line shows that the risky launcher was kept.
    read.append(object.value(QStringLiteral("path")).toString().toUtf8() + ' ' + object.value(QStringLiteral("kind")).toString().toUtf8() +
                ' ' + object.value(QStringLiteral("action")).toString(QStringLiteral("-")).toUtf8());
  }
  EXPECT_EQ(Sorted(read), Sorted({at + "/photo.jpg.exe threat deleted", at + "/docs/tool.vbs threat deleted",
                                  at + "/docs/site.desktop risky -"}));
  // Each quarantined copy keeps the file's name with ".qua" appended. The launcher is not among
  // them.
  EXPECT_EQ(Quarantined(), (QStringList{QStringLiteral("photo.jpg.exe.qua"), QStringLiteral("tool.vbs.qua")}));
  EXPECT_FALSE(QFile::exists(root + QStringLiteral("/photo.jpg.exe")));
  EXPECT_FALSE(QFile::exists(root + QStringLiteral("/docs/tool.vbs")));
  EXPECT_TRUE(QFile::exists(root + QStringLiteral("/docs/site.desktop")));
  // setup.exe gave no line in the scan, and --delete leaves it in place.
  EXPECT_TRUE(QFile::exists(root + QStringLiteral("/setup.exe")));

  // Nothing left but the risky launcher: still found, nothing more deleted.
  const ScanRun again = RunScan({QStringLiteral("--delete"), root});
  // The risky file alone still gives kThreatsFound, and the quarantine still holds only the two
  // earlier copies.
  EXPECT_EQ(again.status, kThreatsFound);
  EXPECT_EQ(again.Lines(), QList<QByteArray>{at + "/docs/site.desktop: risky"});
  EXPECT_EQ(Quarantined().size(), 2);
}

TEST_F(ScanProgram, AReadOnlyStickFailsTheDeletionAndSaysSo) {
  HostileStick stick(system_, QStringLiteral("READONLY"));
  ASSERT_TRUE(WriteFile(stick.Root() + QStringLiteral("/docs/tool.vbs"), "WScript"));
  // Skips the test where the fixture cannot remount the stick read-only.
  if (!stick.MakeReadOnly()) GTEST_SKIP() << "this machine can't remount a stick read-only";
  const ScanRun run = RunScan({QStringLiteral("--delete"), stick.Root()});
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, kError);
  // A threat that could not be quarantined is still reported, marked "(quarantine failed)", and
  // the run ends with kError.
  EXPECT_EQ(run.Lines(), QList<QByteArray>{Native(stick.Root()) + "/docs/tool.vbs: threat (quarantine failed)"});
  EXPECT_TRUE(run.err.contains("could not be deleted")) << run.err.toStdString();
  EXPECT_TRUE(QFile::exists(stick.Root() + QStringLiteral("/docs/tool.vbs")));
  // The file stays on the stick and no copy is left in the quarantine.
  EXPECT_TRUE(Quarantined().isEmpty());
}

TEST_F(ScanProgram, NamesThatWouldBreakALineOrATerminal) {
  HostileStick stick(system_, QStringLiteral("NAMES"));
  // Each raw name is paired with the form the text output must print. A backslash is doubled, a
  // newline and a carriage return become \n and \r, and other bytes outside printable ASCII become
  // \x followed by two lowercase hex digits.
  const struct {
    QByteArray name;
    QByteArray shown;
  } names[] = {
      {"\xff\xfe\xe9t\xe9.vbs", "\\xff\\xfe\\xe9t\\xe9.vbs"},
      {"line\nbreak.vbs", "line\\nbreak.vbs"},
      {"\x1b[31mred.vbs", "\\x1b[31mred.vbs"},
      {"photo\xe2\x80\xaesbv.jpg.vbs", "photo\\xe2\\x80\\xaesbv.jpg.vbs"},
      {"carriage\rreturn.vbs", "carriage\\rreturn.vbs"},
      {"back\\slash.vbs", "back\\\\slash.vbs"},
  };
  QList<QByteArray> expected;
  for (const auto& [name, shown] : names) {
    // Created with open() on raw bytes, so names that are not UTF-8 reach the stick unchanged. The
    // empty .vbs files still count as threats.
    const int fd = ::open((Native(stick.Root()) + '/' + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name.toStdString();
    ::close(fd);
    expected.append(Native(stick.Root()) + '/' + shown + ": threat");
  }

  const ScanRun text = RunScan({stick.Root()});
  EXPECT_EQ(text.status, kThreatsFound);
  EXPECT_EQ(text.Lines(), Sorted(expected));

  const ScanRun json = RunScan({QStringLiteral("--json"), QStringLiteral("--delete"), stick.Root()});
  EXPECT_EQ(json.status, kThreatsFound) << json.err.toStdString();
  QList<QByteArray> exact;
  for (const QJsonObject& object : json.Objects()) {
    EXPECT_EQ(object.value(QStringLiteral("action")).toString(), QStringLiteral("deleted"));
    // When path_bytes is present it holds the exact path in base64; otherwise the path string's
    // UTF-8 is used. Both kinds are compared with the bytes that were created.
    const QString bytes = object.value(QStringLiteral("path_bytes")).toString();
    exact.append(bytes.isEmpty() ? object.value(QStringLiteral("path")).toString().toUtf8() : QByteArray::fromBase64(bytes.toLatin1()));
  }
  QList<QByteArray> made;
  for (const auto& one : names) made.append(Native(stick.Root()) + '/' + one.name);
  EXPECT_EQ(Sorted(exact), Sorted(made));
  // All six files were deleted, leaving no file below the stick's root.
  EXPECT_TRUE(FilesBelow(stick.Root()).empty());
}

TEST_F(ScanProgram, LinksOffTheStickAndObjectsWhereAFileIsExpected) {
  HostileStick stick(system_, QStringLiteral("LINKS"));
  const QByteArray root = Native(stick.Root());
  const QByteArray canary = Native(stick.Canary());
  const std::map<QByteArray, QByteArray> canaryBefore = FilesBelow(stick.Canary());
  ASSERT_TRUE(WriteFile(stick.Root() + QStringLiteral("/sub/real.vbs"), "WScript"));
  // "away" points at the canary folder beside the stick and "linked.vbs" at a file in it. "sub/up"
  // and "self" make loops, and "dangling.vbs" points nowhere. None may be followed or reported.
  for (const auto& [target, name] : {std::pair<QByteArray, QByteArray>{canary, "away"}, {canary + "/secret.exe", "linked.vbs"},
                                     {"..", "sub/up"}, {".", "self"}, {"nowhere.vbs", "dangling.vbs"}}) {
    ASSERT_EQ(::symlink(target.constData(), (root + '/' + name).constData()), 0) << name.toStdString();
  }
  // A FIFO and a folder with script names must be neither opened nor reported.
  ASSERT_EQ(::mkfifo((root + "/pipe.vbs").constData(), 0644), 0);
  ASSERT_TRUE(QDir().mkpath(stick.Root() + QStringLiteral("/folder.vbs")));

  const ScanRun run = RunScan({QStringLiteral("--delete"), stick.Root()});
  ASSERT_TRUE(run.ended) << "the scan hung or crashed";
  EXPECT_EQ(run.status, kThreatsFound) << run.err.toStdString();
  // Only the real script is found and deleted; none of the links, the FIFO or the folder gives a
  // line.
  EXPECT_EQ(run.Lines(), QList<QByteArray>{root + "/sub/real.vbs: threat (deleted)"});
  // The canary's files and contents must match the snapshot taken before the links were made.
  EXPECT_EQ(FilesBelow(stick.Canary()), canaryBefore) << "the canary beside the stick was touched";
  struct stat info {};
  // The link itself is still there as a link, so --delete did not remove it either.
  EXPECT_TRUE(::lstat((root + "/linked.vbs").constData(), &info) == 0 && S_ISLNK(info.st_mode));
  EXPECT_TRUE(::lstat((root + "/pipe.vbs").constData(), &info) == 0 && S_ISFIFO(info.st_mode));
}

TEST_F(ScanProgram, KnownMalwareByItsSignature) {
  if (testing::ClamdFixture::Program().isEmpty()) GTEST_SKIP() << "clamd is not installed";
  testing::ClamdFixture clamd;
  ASSERT_TRUE(clamd.Start()) << clamd.Output().toStdString();
  // Points the program, through the test home, at the fixture's daemon.
  home_.SetClamdSocket(clamd.Socket());
  const QString root = system_.AddVolume(QStringLiteral("MALWARE"));
  // report.pdf holds the fixture's marker after a PDF header, so clamd reports it under kBodyName.
  // clean.pdf must give nothing.
  ASSERT_TRUE(WriteFile(root + QStringLiteral("/docs/report.pdf"), QByteArray("%PDF ") + testing::ClamdFixture::kBodyMarker));
  ASSERT_TRUE(WriteFile(root + QStringLiteral("/docs/clean.pdf"), "%PDF clean"));

  const ScanRun run = RunScan({QStringLiteral("--json"), QStringLiteral("--delete"), root});
  EXPECT_EQ(run.status, kThreatsFound) << run.err.toStdString();
  const QList<QJsonObject> objects = run.Objects();
  // Exactly one object: the clean PDF gives no line.
  ASSERT_EQ(objects.size(), 1);
  EXPECT_EQ(objects[0].value(QStringLiteral("path")).toString(), root + QStringLiteral("/docs/report.pdf"));
  EXPECT_EQ(objects[0].value(QStringLiteral("kind")).toString(), QStringLiteral("malware"));
  EXPECT_EQ(objects[0].value(QStringLiteral("signature")).toString(), testing::ClamdFixture::kBodyName);
  EXPECT_EQ(objects[0].value(QStringLiteral("action")).toString(), QStringLiteral("deleted"));
  // Once clamd answers, the warning that signature checks are off is not printed.
  EXPECT_FALSE(run.err.contains("signature checks")) << run.err.toStdString();
  EXPECT_EQ(Quarantined(), QStringList{QStringLiteral("report.pdf.qua")});
}

TEST_F(ScanProgram, SignatureChecksThatFailAreAnError) {
  // The socket answers like an HTTP server, not like clamd.
  testing::FakeSocket notClamd("HTTP/1.1 400 Bad Request\r\n\r\n", true);
  ASSERT_TRUE(notClamd.IsBound());
  home_.SetClamdSocket(notClamd.Path());
  const QString root = system_.AddVolume(QStringLiteral("STICK"));
  ASSERT_TRUE(WriteFile(root + QStringLiteral("/notes.txt"), "text"));
  const ScanRun run = RunScan({root});
  EXPECT_EQ(run.status, kError);
  // Standard output stays empty, and the failed check ends the run with kError.
  EXPECT_TRUE(run.out.isEmpty());
  EXPECT_TRUE(run.err.contains("does not answer as clamd")) << run.err.toStdString();
}

TEST_F(ScanProgram, AProgressLineOnATerminalOnly) {
  const QString root = system_.AddVolume(QStringLiteral("CROWDED"));
  // 600 files, so the progress text has a count of 256 to show.
  ASSERT_TRUE(testing::FillCrowdedRoot(root, 600));  // file0.vbs is the one script
  const QByteArray finding = Native(root) + "/file0.vbs: threat";

  const ScanRun terminal = RunOnTerminal({root});
  ASSERT_TRUE(terminal.ended);
  EXPECT_EQ(terminal.status, kThreatsFound);
  // On a terminal the progress line starts with a carriage return and an erase-to-end-of-line.
  EXPECT_TRUE(terminal.out.contains("\r\x1b[KScanning: 256 files, ")) << terminal.out.toStdString();
  EXPECT_TRUE(terminal.out.contains(finding));
  // The line is taken away before the program ends: nothing of it is left after the last erase.
  EXPECT_TRUE(terminal.out.endsWith("\r\x1b[K") || terminal.out.endsWith(finding + "\r\n")) << terminal.out.toStdString();

  // Piped, only the finding with one '\n' appears. The terminal turned that '\n' into "\r\n",
  // which is why the terminal check expects finding + "\r\n".
  const ScanRun piped = RunScan({root});
  EXPECT_EQ(piped.out, finding + '\n');
}

}  // namespace
}  // namespace pylondex
