// The scan's walk over fixture drives: which files of which kinds it lists at any depth, hidden or
// not; the drives in order; Stop in the middle of a large tree.
#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>

#include "detect/scan_walk.h"
#include "detect/threat_rules.h"
#include "platform/drives/drive_table.h"
#include "tests/support/fixture_drive.h"

namespace pylondex {
namespace {

using testing::FixtureSystem;
using testing::SetHidden;
using testing::WriteFile;

QStringList Sorted(QStringList list) {
  list.sort();
  return list;
}

// Every reported path is collected with the flag left true, and the walk must report that it ran
// to the end.
QStringList WalkedThreats(const QString& root) {
  const std::atomic<bool> scanning{true};
  QStringList found;
  EXPECT_TRUE(WalkDrive(root, scanning, [&](const QString& path) {
    found.append(path);
    return true;
  }));
  return found;
}

// Programs (.exe, .com, .bat, .cmd) are listed only when hidden. .vbs, .pif, .vb and .vbe are
// listed always. Other kinds are never listed, even hidden. A leading dot counts as hidden
// (".dotted.exe"), and an ending on a folder ("dir.exe/readme") does not make its files programs.
TEST(ScanWalk, ListsHiddenProgramsAndEveryScriptAtAnyDepth) {
  FixtureSystem system;
  const QString root = system.AddVolume(QStringLiteral("STICK"));
  struct Case {
    const char* path;
    bool hidden;
    bool listed;
  } cases[] = {
      {"a/b/c/run.exe", true, true},    {"a/b/c/run2.exe", false, false}, {"a/tool.vbs", false, true},
      {"a/tool2.vbs", true, true},      {"x.COM", true, true},            {"x2.com", false, false},
      {"d/e/go.bat", true, true},       {"d/e/go2.bat", false, false},    {"d/f.CMD", true, true},
      {"d/f2.cmd", false, false},       {"p/q.pif", false, true},         {"p/r.vb", false, true},
      {"p/s.VBE", false, true},         {"Desktop.lnk", true, false},     {"k/autorun.inf", true, false},
      {"k/l.scr", true, false},         {"k/m.js", true, false},          {"k/n.hta", true, false},
      {"k/desktop.ini", true, false},   {"k/photo.jpg", true, false},     {"k/noextension", true, false},
      {"k/.dotted.exe", false, true},   {"dir.exe/readme", true, false},
  };
  QStringList expected;
  for (const Case& c : cases) {
    const QString path = root + QLatin1Char('/') + QLatin1String(c.path);
    ASSERT_TRUE(WriteFile(path, "x"));
    if (c.hidden) {
      ASSERT_TRUE(SetHidden(path));
    }
    // The walk and the file rule on a path agree on every file.
    EXPECT_EQ(IsScanThreat(path), c.listed) << c.path;
    // Only the cases marked as listed form the expected result, which is built from the same table
    // the files are written from.
    if (c.listed) expected.append(path);
  }
  // Hidden folders named like programs are no files.
  ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/folder.exe")));
  ASSERT_TRUE(SetHidden(root + QStringLiteral("/folder.exe")));
  // This folder is left visible; neither folder may appear in the result.
  ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/folder.vbs")));

  // Both lists are sorted, since the walk's order within a drive is not part of the rule.
  EXPECT_EQ(Sorted(WalkedThreats(root)), Sorted(expected));
}

TEST(ScanWalk, WalksTheDrivesInOrderAndPassesOverOnesThatHaveGone) {
  FixtureSystem system;
  const QString first = system.AddVolume(QStringLiteral("FIRST"));
  const QString gone = system.AddVolume(QStringLiteral("GONE"));
  const QString second = system.AddVolume(QStringLiteral("SECOND"));
  ASSERT_TRUE(WriteFile(first + QStringLiteral("/one.vbs"), "x"));
  ASSERT_TRUE(WriteFile(gone + QStringLiteral("/never.vbs"), "x"));
  ASSERT_TRUE(WriteFile(second + QStringLiteral("/two.vbs"), "x"));
  // The letters are given in the order second, gone, first, which is the order the walk must
  // follow, not the order the volumes were added.
  const QString letters = QString(system.LetterOf(second)) + system.LetterOf(gone) + system.LetterOf(first);
  system.RemoveVolume(gone);
  // The table is refreshed after the volume goes, so its letter no longer resolves and the walk
  // passes over it without failing.
  system.Drives().Refresh();

  const std::atomic<bool> scanning{true};
  QStringList found;
  WalkDrives(system.Drives(), letters, scanning, [&](const QString& path) {
    found.append(path);
    return true;
  });
  // The order is exact: second's file before first's, and nothing from the removed volume.
  EXPECT_EQ(found, (QStringList{second + QStringLiteral("/two.vbs"), first + QStringLiteral("/one.vbs")}));
}

TEST(ScanWalk, StopEndsTheWalkAtTheNextEntryAndPassesOverTheDrivesAfter) {
  FixtureSystem system;
  const QString large = system.AddVolume(QStringLiteral("LARGE"));
  const QString after = system.AddVolume(QStringLiteral("AFTER"));
  // 40 folders of 50 files, spread over three subfolders each by file % 3, give 2,000 files, well
  // past the stopping point.
  for (int folder = 0; folder < 40; ++folder) {
    for (int file = 0; file < 50; ++file)
      ASSERT_TRUE(WriteFile(large + QStringLiteral("/f%1/s%2/t%3.vbs").arg(folder).arg(file % 3).arg(file), "x"));
  }
  ASSERT_TRUE(WriteFile(after + QStringLiteral("/t.vbs"), "x"));

  std::atomic<bool> scanning{true};
  QStringList found;
  WalkDrives(system.Drives(), QString(system.LetterOf(large)) + system.LetterOf(after), scanning, [&](const QString& path) {
    found.append(path);
    if (found.size() == 700) scanning = false;  // as Stop does, from the window's thread
    return true;
  });
  // Exactly 700 means the flag is checked before each further entry is reported, and not only
  // between folders or drives.
  EXPECT_EQ(found.size(), 700);
  // Every path is under LARGE, so the drive after it was never begun once the flag dropped.
  EXPECT_TRUE(std::all_of(found.begin(), found.end(), [&](const QString& path) { return path.startsWith(large); }));

  // A receiver that has gone ends the walk of every drive.
  scanning = true;
  found.clear();
  WalkDrives(system.Drives(), QString(system.LetterOf(after)) + system.LetterOf(large), scanning, [&](const QString& path) {
    found.append(path);
    return false;
  });
  // Only AFTER's file appears, so the false answer also kept LARGE from being walked.
  EXPECT_EQ(found, QStringList{after + QStringLiteral("/t.vbs")});
}

}  // namespace
}  // namespace pylondex
