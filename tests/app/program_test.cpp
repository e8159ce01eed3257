// The program as a whole: one instance per application name (the hand-over in-process, and the
// program started twice), a start without a display, and a quit request in its config.ini.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/single_instance.h"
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

}  // namespace

class ProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void ASecondClaimAsksTheFirstToComeForward() {
    QTemporaryDir folder;
    SingleInstance first(QStringLiteral("Pylondex"), folder.path() + QLatin1Char('/'));
    QVERIFY(first.Claim());
    QSignalSpy raised(&first, &SingleInstance::RaiseRequested);

    SingleInstance second(QStringLiteral("Pylondex"), folder.path() + QLatin1Char('/'));
    QVERIFY(!second.Claim());
    QTRY_COMPARE(raised.count(), 1);

    // Another name is another program: both run side by side.
    SingleInstance other(QStringLiteral("PylondexCopy"), folder.path() + QLatin1Char('/'));
    QVERIFY(other.Claim());
    QTest::qWait(50);
    QCOMPARE(raised.count(), 1);
  }

  void AnInstanceThatEndedLeavesNothingBehind() {
    QTemporaryDir folder;
    {
      SingleInstance first(QStringLiteral("Pylondex"), folder.path() + QLatin1Char('/'));
      QVERIFY(first.Claim());
    }
    SingleInstance next(QStringLiteral("Pylondex"), folder.path() + QLatin1Char('/'));
    QVERIFY(next.Claim());
    QSignalSpy raised(&next, &SingleInstance::RaiseRequested);
    SingleInstance later(QStringLiteral("Pylondex"), folder.path() + QLatin1Char('/'));
    QVERIFY(!later.Claim());
    QTRY_COMPARE(raised.count(), 1);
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

    QVERIFY(testing::WriteFile(config, "[MorvelHaven]\r\nQuit=TRUE\r\n"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(running.waitForFinished(10000));
    QCOMPARE(running.exitStatus(), QProcess::NormalExit);
    QCOMPARE(running.exitCode(), 0);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));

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
