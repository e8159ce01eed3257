// The scan of drives by their roots, without a window: each finding with its kind, the roots in
// order, every file counted, and a receiver that has gone ending the scan.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "detect/drive_scan.h"
#include "tests/support/fixture_drive.h"

namespace pylondex {
namespace {

using testing::WriteFile;

struct Seen {
  QStringList findings;  // "kind path"
  int files = 0;
  SignatureState signatures = SignatureState::On;
};

Seen Scan(const QStringList& roots, int stopAfter = -1) {
  Seen seen;
  DriveScanOptions options;
  options.fileSeen = [&] { ++seen.files; };
  const std::atomic<bool> scanning{true};
  seen.signatures = ScanDriveRoots(
      roots, scanning,
      [&](const Finding& finding) {
        const char* kind = finding.kind == FindingKind::Threat ? "threat" : finding.kind == FindingKind::Risky ? "risky" : "malware";
        seen.findings.append(QLatin1String(kind) + QLatin1Char(' ') + finding.path);
        return seen.findings.size() != stopAfter;
      },
      options);
  return seen;
}

TEST(DriveScan, FindsThreatsAndRiskyLaunchersInEachRootInOrder) {
  const QTemporaryDir first;
  const QTemporaryDir second;
  ASSERT_TRUE(WriteFile(first.path() + QStringLiteral("/root.desktop"), "[Desktop Entry]\nType=Application\nExec=x\n"));
  ASSERT_TRUE(WriteFile(first.path() + QStringLiteral("/docs/site.desktop"), "[Desktop Entry]\nType=Link\nURL=x\n"));
  ASSERT_TRUE(WriteFile(first.path() + QStringLiteral("/docs/notes.txt"), "text"));
  ASSERT_TRUE(WriteFile(second.path() + QStringLiteral("/a/b/tool.vbs"), "WScript"));

  const Seen seen = Scan({second.path(), first.path()});
  EXPECT_EQ(seen.signatures, SignatureState::Off);  // no clamd named
  EXPECT_EQ(seen.files, 4);
  ASSERT_EQ(seen.findings.size(), 3);
  EXPECT_EQ(seen.findings[0], QStringLiteral("threat ") + second.path() + QStringLiteral("/a/b/tool.vbs"));
  EXPECT_EQ(seen.findings.mid(1).size(), 2);
  EXPECT_TRUE(seen.findings.contains(QStringLiteral("threat ") + first.path() + QStringLiteral("/root.desktop")));
  EXPECT_TRUE(seen.findings.contains(QStringLiteral("risky ") + first.path() + QStringLiteral("/docs/site.desktop")));
}

TEST(DriveScan, AReceiverThatHasGoneEndsTheScan) {
  const QTemporaryDir first;
  const QTemporaryDir second;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(WriteFile(first.path() + QStringLiteral("/t%1.vbs").arg(i), "WScript"));
  ASSERT_TRUE(WriteFile(second.path() + QStringLiteral("/late.vbs"), "WScript"));
  const Seen seen = Scan({first.path(), second.path()}, 2);
  EXPECT_EQ(seen.findings.size(), 2);
  EXPECT_EQ(seen.files, 2);  // the walk ended at the file that was refused
}

// Hidden attributes are read on a thread of their own: every hidden program is found once, no
// visible one, however many there are (more than the checks' queue holds).
TEST(DriveScan, HiddenProgramsAmongManyVisibleOnes) {
  const QTemporaryDir stick;
  QStringList hidden;
  for (int i = 0; i < 900; ++i) {
    const QString path = stick.path() + QStringLiteral("/f%1/p%2.exe").arg(i % 7).arg(i);
    ASSERT_TRUE(WriteFile(path, "MZ"));
    if (i % 3 == 0) {
      ASSERT_TRUE(testing::SetHidden(path));
      hidden.append(QStringLiteral("threat ") + path);
    }
  }
  Seen seen = Scan({stick.path()});
  EXPECT_EQ(seen.files, 900);
  seen.findings.sort();
  hidden.sort();
  EXPECT_EQ(seen.findings, hidden);

  const Seen stopped = Scan({stick.path()}, 5);
  EXPECT_EQ(stopped.findings.size(), 5);
}

}  // namespace
}  // namespace pylondex
