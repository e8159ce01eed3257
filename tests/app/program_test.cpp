// The program as a whole: one instance per application name (the hand-over in-process, and the
// program started twice, also without a session folder), a start without a display, and a quit
// request in its config.ini.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/single_instance.h"
#include "platform/processes/file_lock.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/temp_home.h"

namespace pylondex {

namespace {

// A place for the program to run in: an empty mount table (no drive to examine), a home and a
// session folder of its own, and the offscreen platform.
struct Sandbox {
  testing::FixtureSystem system;
  testing::TempHome home;
  QTemporaryDir runtime;

  QProcessEnvironment Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return environment;
  }
  QString RuntimeFile(const QString& name) const { return runtime.filePath(name); }
};

// The instance that runs, listening in a folder of its own, and the requests it got.
struct RunningInstance {
  QTemporaryDir folder;
  SingleInstance instance{QStringLiteral("Pylondex"), folder.path() + QLatin1Char('/')};
  SingleInstance::Claimed claimed = instance.Claim();
  QSignalSpy raised{&instance, &SingleInstance::RaiseRequested};
};

}  // namespace

class ProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void ASecondClaimAsksTheFirstToComeForward() {
    QTemporaryDir folder;
    SingleInstance first(QStringLiteral("Pylondex"), folder.path() + QLatin1Char('/'));
    QCOMPARE(first.Claim(), SingleInstance::Claimed::Alone);
    QSignalSpy raised(&first, &SingleInstance::RaiseRequested);

    SingleInstance second(QStringLiteral("Pylondex"), folder.path() + QLatin1Char('/'));
    QCOMPARE(second.Claim(), SingleInstance::Claimed::AnotherRuns);
    QTRY_COMPARE(raised.count(), 1);

    // Another name is another program: both run side by side.
    SingleInstance other(QStringLiteral("PylondexCopy"), folder.path() + QLatin1Char('/'));
    QCOMPARE(other.Claim(), SingleInstance::Claimed::Alone);
    QTest::qWait(50);
    QCOMPARE(raised.count(), 1);
  }

  // The later start's startup id reaches the first instance when it is one, and only then.
  void TheStartupIdGoesAlongWithTheRequest_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("received");
    QTest::newRow("none") << QString() << QString();
    QTest::newRow("with a space") << QStringLiteral("gnome-shell/Keldrum Guardian/2811-4-host_TIME123")
                                  << QStringLiteral("gnome-shell/Keldrum Guardian/2811-4-host_TIME123");
    QTest::newRow("a KDE token") << QStringLiteral("kwin-12") << QStringLiteral("kwin-12");
    QTest::newRow("the longest") << QString(SingleInstance::kMaxTokenLength, QLatin1Char('t'))
                                 << QString(SingleInstance::kMaxTokenLength, QLatin1Char('t'));
    QTest::newRow("too long") << QString(SingleInstance::kMaxTokenLength + 1, QLatin1Char('t')) << QString();
    QTest::newRow("a line end") << QStringLiteral("ab\nraise evil") << QString();
    QTest::newRow("not ASCII") << QStringLiteral("t\u00e9st") << QString();
  }
  void TheStartupIdGoesAlongWithTheRequest() {
    QFETCH(QString, token);
    QFETCH(QString, received);
    RunningInstance first;
    QCOMPARE(first.claimed, SingleInstance::Claimed::Alone);
    SingleInstance second(QStringLiteral("Pylondex"), first.folder.path() + QLatin1Char('/'));
    QCOMPARE(second.Claim(token), SingleInstance::Claimed::AnotherRuns);
    QTRY_COMPARE(first.raised.count(), 1);
    QCOMPARE(first.raised.at(0).at(0).toString(), received);
  }

  // What comes through the socket is read to a bound, and only a request of ours raises the window.
  void OnlyARequestOfOursRaises_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("raises");
    QTest::newRow("raise") << QByteArray("raise\n") << 1;
    QTest::newRow("raise with a token") << QByteArray("raise kwin-1\n") << 1;
    QTest::newRow("another word") << QByteArray("quit\n") << 0;
    QTest::newRow("no line end") << QByteArray("raise") << 0;
    QTest::newRow("an endless line") << QByteArray(64 * 1024, 'r') + '\n' << 0;
    QTest::newRow("two lines") << QByteArray("raise\nraise\n") << 1;
  }
  void OnlyARequestOfOursRaises() {
    QFETCH(QByteArray, sent);
    QFETCH(int, raises);
    RunningInstance first;
    QCOMPARE(first.claimed, SingleInstance::Claimed::Alone);
    QSignalSpy& raised = first.raised;
    QLocalSocket socket;
    socket.connectToServer(first.folder.filePath(QStringLiteral("Pylondex.socket")));
    QVERIFY(socket.waitForConnected(1000));
    socket.write(sent);
    QVERIFY(socket.waitForBytesWritten(1000));
    // The first instance answers a request at once and drops the connection after it, or after
    // too long a line; a line without its end waits for the writer to go.
    if (raises > 0) QTRY_COMPARE(raised.count(), raises);
    socket.disconnectFromServer();
    QTest::qWait(100);
    QCOMPARE(raised.count(), raises);
  }

  void AnInstanceThatEndedLeavesNothingBehind() {
    QTemporaryDir folder;
    {
      SingleInstance first(QStringLiteral("Pylondex"), folder.path() + QLatin1Char('/'));
      QCOMPARE(first.Claim(), SingleInstance::Claimed::Alone);
    }
    SingleInstance next(QStringLiteral("Pylondex"), folder.path() + QLatin1Char('/'));
    QCOMPARE(next.Claim(), SingleInstance::Claimed::Alone);
    QSignalSpy raised(&next, &SingleInstance::RaiseRequested);
    SingleInstance later(QStringLiteral("Pylondex"), folder.path() + QLatin1Char('/'));
    QCOMPARE(later.Claim(), SingleInstance::Claimed::AnotherRuns);
    QTRY_COMPARE(raised.count(), 1);
  }

  void OnlyALockHeldByAnotherEndsTheStart() {
    QTemporaryDir folder;
    platform::FileLock otherHolder;
    QCOMPARE(otherHolder.TryLock(folder.filePath(QStringLiteral("Pylondex.instance")), platform::FileLock::Kind::Exclusive),
             platform::FileLock::Result::Locked);
    SingleInstance held(QStringLiteral("Pylondex"), folder.path() + QLatin1Char('/'));
    QCOMPARE(held.Claim(), SingleInstance::Claimed::AnotherRuns);

    // A lock that can't be made at all leaves the start unguarded, and nothing lands in the working
    // folder.
    QTemporaryDir working;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(working.path()));
    SingleInstance noFolder(QStringLiteral("Pylondex"), QString());
    const SingleInstance::Claimed noFolderClaimed = noFolder.Claim();
    SingleInstance missingFolder(QStringLiteral("Pylondex"), folder.filePath(QStringLiteral("missing/")));
    const SingleInstance::Claimed missingFolderClaimed = missingFolder.Claim();
    QDir::setCurrent(previous);
    QCOMPARE(noFolderClaimed, SingleInstance::Claimed::Unguarded);
    QCOMPARE(missingFolderClaimed, SingleInstance::Claimed::Unguarded);
    QVERIFY(QDir(working.path()).isEmpty());
  }

  void TheProgramStartedTwiceRunsOnce() {
    const Sandbox sandbox;
    const QProcessEnvironment environment = sandbox.Environment();
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(PYLONDEX_EXECUTABLE), {});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sandbox.RuntimeFile(QStringLiteral("PylondexMutex"))), 10000);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(PYLONDEX_EXECUTABLE), {QStringLiteral("--ignored"), QStringLiteral("arguments")});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.waitForFinished(10000));
  }

  void WithoutASessionFolderThePrivateFolderHoldsTheLock() {
    // The usual name in the temporary folder is taken: the program and its second start both use
    // the next one, and never the working folder.
    const Sandbox sandbox;
    QTemporaryDir temp;
    QTemporaryDir working;
    const QString taken = temp.filePath(QStringLiteral("pylondex-%1").arg(::geteuid()));
    QVERIFY(testing::WriteFile(taken, "someone else's"));
    QProcessEnvironment environment = sandbox.Environment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temp.path());

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setWorkingDirectory(working.path());
    first.start(QStringLiteral(PYLONDEX_EXECUTABLE), {});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(taken + QStringLiteral("-1/PylondexMutex")), 10000);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(working.path());
    second.start(QStringLiteral(PYLONDEX_EXECUTABLE), {});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(QDir(working.path()).isEmpty());

    first.terminate();
    QVERIFY(first.waitForFinished(10000));
  }

  void WithoutADisplayTheProgramSaysSoInOneLine_data() {
    QTest::addColumn<QString>("display");
    QTest::addRow("no display at all") << QString();
    QTest::addRow("a display that is not there") << QStringLiteral(":4711");
  }
  void WithoutADisplayTheProgramSaysSoInOneLine() {
    QFETCH(QString, display);
    const Sandbox sandbox;
    QProcessEnvironment environment = sandbox.Environment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));
    if (!display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PYLONDEX_EXECUTABLE), {});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QString errors = QString::fromUtf8(program.readAllStandardError()).trimmed();
    QVERIFY2(errors.contains(QStringLiteral("needs a graphical desktop")), qPrintable(errors));
    QCOMPARE(errors.count(QLatin1Char('\n')), 0);
  }

  void AQuitRequestInConfigIniEndsTheProgram() {
    const Sandbox sandbox;
    // The program reads config.ini from its own folder: a copy of it runs from a folder of ours.
    QTemporaryDir programFolder;
    const QString program = programFolder.filePath(QStringLiteral("Pylondex"));
    QVERIFY(QFile::copy(QStringLiteral(PYLONDEX_EXECUTABLE), program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString config = programFolder.filePath(QStringLiteral("config.ini"));
    QVERIFY(testing::WriteFile(config, "[morvelhaven]\r\nquit=false\r\n"));

    QProcess running;
    running.setProcessEnvironment(sandbox.Environment());
    running.start(program, {});
    QVERIFY(running.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sandbox.RuntimeFile(QStringLiteral("PylondexMutex"))), 10000);
    QVERIFY(!running.waitForFinished(800));  // "false" is no request

    // Ends within a bound; how soon the watch sees the request is the main window's test, with an
    // interval of its own, not a time measured on a busy machine.
    QVERIFY(testing::WriteFile(config, "[MorvelHaven]\r\nQuit=TRUE\r\n"));
    QVERIFY(running.waitForFinished(10000));
    QCOMPARE(running.exitStatus(), QProcess::NormalExit);
    QCOMPARE(running.exitCode(), 0);

    // While the request stays, every start ends at once.
    QProcess next;
    next.setProcessEnvironment(sandbox.Environment());
    next.start(program, {});
    QVERIFY(next.waitForFinished(10000));
    QCOMPARE(next.exitCode(), 0);
  }
};

}  // namespace pylondex

QTEST_MAIN(pylondex::ProgramTest)
#include "program_test.moc"
