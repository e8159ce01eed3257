/*
 * Tests ExamineDrives on volumes made by FixtureSystem. For the drive letters it is given, it
 * replaces the threat list with the autorun file's row, the hidden programs of each root, and the
 * files the autorun commands name. In these tests it returns true exactly when a stick holds an
 * autorun file, either under its name or already moved aside. The Examination fixture builds
 * sticks from short file specs and turns their roots into the letter string that picks which
 * drives are examined. RootEntries repeats the per-entry rules on small and large roots.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "detect/autorun.h"
#include "detect/examination.h"
#include "platform/drives/drive_table.h"
#include "platform/files/native_path.h"
#include "tests/support/fixture_drive.h"

namespace pylondex {
namespace {

using testing::FixtureSystem;
using testing::SetHidden;
using testing::WriteFile;

// Built once as a QString, because every ExamineDrives and AutorunPresent call takes the suffix in
// that form.
const QString kSuffix = kRenameSuffix.toString();

class Examination : public ::testing::Test {
 protected:
  // A USB stick with the given files; names ending in "*" are hidden.
  QString Stick(const QString& label, std::initializer_list<const char*> files) {
    // Each call adds a new volume and returns its root, under which the spec's paths are written.
    const QString root = system_.AddVolume(label);
    for (const char* entry : files) {
      QString name = QString::fromUtf8(entry);
      // The trailing '*' only marks the entry as hidden; it is removed before the file is written.
      const bool hidden = name.endsWith(QLatin1Char('*'));
      if (hidden) name.chop(1);
      EXPECT_TRUE(WriteFile(root + QLatin1Char('/') + name, "MZ"));
      if (hidden) {
        EXPECT_TRUE(SetHidden(root + QLatin1Char('/') + name));
      }
    }
    return root;
  }
  // Concatenates each root's drive letter in the order given; letters with no drive behind them
  // are skipped by ExamineDrives.
  QString Letters(std::initializer_list<QString> roots) {
    QString letters;
    for (const QString& root : roots) letters += system_.LetterOf(root);
    return letters;
  }
  FixtureSystem system_;
};

TEST_F(Examination, FindsTheAutorunFileItsTargetsAndHiddenRootPrograms) {
  const QString root = Stick(QStringLiteral("STICK"), {
      "photo.jpg.exe*", "visible.exe", "script.vbs*", "drivers.inf*", "desktop.ini*", "Desktop.lnk*",
      "sub/run.exe*", "setup.exe", "notes.txt*",
  });
  ASSERT_TRUE(WriteFile(root + QStringLiteral("/autorun.inf"), "[AutoRun]\nopen=setup.exe\nshell\\explore\\command=photo.jpg.exe\n"));
  // A hidden folder with a program's name must not be listed, since only files count.
  QDir(root).mkdir(QStringLiteral("hidden.exe"));
  ASSERT_TRUE(SetHidden(root + QStringLiteral("/hidden.exe")));  // a hidden folder is no file

  // The stale entry must disappear, which shows the list is replaced and not appended to.
  QStringList threats{QStringLiteral("left over from before")};
  EXPECT_TRUE(ExamineDrives(system_.Drives(), threats, kSuffix, Letters({root})));

  // The autorun row first; then the root's hidden programs in listing order; then the targets.
  ASSERT_GE(threats.size(), 1);
  EXPECT_EQ(threats[0], root + QStringLiteral("/autorun.inf"));
  // Sorted because the order of the three hidden root programs depends on the directory listing.
  // Hidden drivers.inf, desktop.ini and notes.txt are no programs, and sub/run.exe is not in the
  // root.
  QStringList hidden = threats.mid(1, 3);
  hidden.sort();
  EXPECT_EQ(hidden, (QStringList{root + QStringLiteral("/Desktop.lnk"), root + QStringLiteral("/photo.jpg.exe"),
                                 root + QStringLiteral("/script.vbs")}));
  // photo.jpg.exe is both a hidden program and a command target, yet it appears only once, so only
  // setup.exe is left.
  EXPECT_EQ(threats.mid(4), QStringList{root + QStringLiteral("/setup.exe")});  // photo.jpg.exe not twice

  // The autorun file was moved aside.
  EXPECT_FALSE(QFile::exists(root + QStringLiteral("/autorun.inf")));
  EXPECT_TRUE(QFile::exists(root + QStringLiteral("/autorun.inf.ren")));
}

TEST_F(Examination, MovedAsideFileStillCountsUnderItsFormerName) {
  const QString root = Stick(QStringLiteral("STICK"), {"run.exe"});
  // Only the moved-aside file exists; its row still uses the name autorun.inf, and the file is not
  // moved back.
  ASSERT_TRUE(WriteFile(root + QStringLiteral("/autorun.inf.ren"), "[AutoRun]\nopen=run.exe\n"));
  QStringList threats;
  EXPECT_TRUE(ExamineDrives(system_.Drives(), threats, kSuffix, Letters({root})));
  EXPECT_EQ(threats, (QStringList{root + QStringLiteral("/autorun.inf"), root + QStringLiteral("/run.exe")}));
  EXPECT_TRUE(QFile::exists(root + QStringLiteral("/autorun.inf.ren")));
}

TEST_F(Examination, CleanDrivesAndNoLetters) {
  const QString clean = Stick(QStringLiteral("CLEAN"), {"report.docx", "visible.exe", "sub/hidden.exe*"});
  QStringList threats{QStringLiteral("kept")};
  // With an empty letter string the list is left exactly as it was.
  EXPECT_FALSE(ExamineDrives(system_.Drives(), threats, kSuffix, QString()));
  EXPECT_EQ(threats, QStringList{QStringLiteral("kept")});  // no letters: nothing is touched
  // visible.exe is not hidden, and the hidden program is in a subfolder, so nothing is listed and
  // the list is emptied.
  EXPECT_FALSE(ExamineDrives(system_.Drives(), threats, kSuffix, Letters({clean})));
  EXPECT_TRUE(threats.isEmpty());
}

TEST_F(Examination, SeveralDrivesInLetterOrderAndGoneDrivesSkipped) {
  const QString first = Stick(QStringLiteral("FIRST"), {"a.exe*"});
  const QString second = Stick(QStringLiteral("SECOND"), {"b.cmd*"});
  ASSERT_TRUE(WriteFile(second + QStringLiteral("/autorun.inf"), "[AutoRun]\nopen=b.cmd\n"));
  const QString letters = Letters({first, second});
  QStringList threats;
  // Q maps to no drive, so it is skipped.
  EXPECT_TRUE(ExamineDrives(system_.Drives(), threats, kSuffix, letters + QLatin1Char('Q')));  // Q: no such drive
  EXPECT_EQ(threats, (QStringList{second + QStringLiteral("/autorun.inf"), first + QStringLiteral("/a.exe"),
                                  second + QStringLiteral("/b.cmd")}));

  system_.RemoveVolume(first);
  // After the volume is removed, the refreshed drive table no longer maps its letter, so that
  // letter is skipped even though it is still passed in.
  system_.Drives().Refresh();
  EXPECT_TRUE(ExamineDrives(system_.Drives(), threats, kSuffix, letters));
  EXPECT_EQ(threats, (QStringList{second + QStringLiteral("/autorun.inf"), second + QStringLiteral("/b.cmd")}));
}

TEST_F(Examination, StickPulledOutWhileStillListedIsPassedOverQuietly) {
  const QString pulled = Stick(QStringLiteral("PULLED"), {"a.exe*"});
  const QString kept = Stick(QStringLiteral("KEPT"), {"b.exe*"});
  const QString letters = Letters({pulled, kept});
  // The volume is gone but the mount table has not caught up yet: its root can't be read.
  ASSERT_TRUE(QDir(pulled).removeRecursively());
  QStringList threats;
  EXPECT_FALSE(ExamineDrives(system_.Drives(), threats, kSuffix, letters));
  EXPECT_EQ(threats, QStringList{kept + QStringLiteral("/b.exe")});
}

TEST_F(Examination, RootOfAHundredThousandEntries) {
  const QString root = Stick(QStringLiteral("BIG"), {});
  QStringList expected;
  for (int i = 0; i < 100000; ++i) {
    // Exactly 100 entries (7, 1007, … 99007) are hidden programs; the other 99,900 are visible
    // text files.
    const QString path = root + QStringLiteral("/file%1.%2").arg(i).arg(i % 1000 == 7 ? QStringLiteral("exe") : QStringLiteral("txt"));
    ASSERT_TRUE(WriteFile(path, QByteArray()));
    if (i % 1000 == 7) {
      ASSERT_TRUE(SetHidden(path));
      expected << path;
    }
  }
  QStringList threats;
  EXPECT_FALSE(ExamineDrives(system_.Drives(), threats, kSuffix, Letters({root})));
  threats.sort();
  expected.sort();
  EXPECT_EQ(threats, expected);
}

// Which root entries are threats, in a root read in one batch and in one of many, where whether
// files are hidden is read while the rest of the root is still being listed.
class RootEntries : public Examination, public ::testing::WithParamInterface<int> {};

// Each Entry says how its file is made and whether it must be listed. The parameter adds that many
// visible Setup_ programs first, so the root is read either in one batch or in many.
TEST_P(RootEntries, AreThreatsByKindAndHiddenState) {
  struct Entry {
    const char* name;
    enum { Plain, Hidden, Shown, Folder, LinkToHidden } make;
    bool threat;
  };
  const Entry entries[] = {
      {"hidden.exe", Entry::Hidden, true},
      {"HIDDEN2.CMD", Entry::Hidden, true},
      {".dotted.bat", Entry::Plain, true},   // no DOS attributes: the leading dot hides it
      {".shown.com", Entry::Shown, false},   // DOS attributes say shown: the dot doesn't count
      {"visible.exe", Entry::Plain, false},
      {"greeting.desktop", Entry::Plain, true},  // a launcher in the root, hidden or not
      {"drivers.inf", Entry::Hidden, false},
      {"notes.txt", Entry::Hidden, false},
      {"folder.exe", Entry::Folder, false},
      {"link.exe", Entry::LinkToHidden, false},
  };
  const QString root = Stick(QStringLiteral("ROOT"), {});
  QTemporaryDir outside;
  const QString victim = outside.path() + QStringLiteral("/victim.exe");
  ASSERT_TRUE(WriteFile(victim, "MZ"));
  ASSERT_TRUE(SetHidden(victim));
  // These programs are visible and so are never threats; they only make the root large.
  for (int i = 0; i < GetParam(); ++i) {
    ASSERT_TRUE(WriteFile(root + QStringLiteral("/Setup_%1.exe").arg(i), "MZ"));  // visible programs
  }
  QStringList expected;
  for (const Entry& entry : entries) {
    const QString path = root + QLatin1Char('/') + QString::fromUtf8(entry.name);
    if (entry.make == Entry::Folder) {
      ASSERT_TRUE(QDir(root).mkdir(QString::fromUtf8(entry.name)));
      ASSERT_TRUE(SetHidden(path));
    } else if (entry.make == Entry::LinkToHidden) {
      // A link on the stick to a hidden program outside it must not be listed.
      ASSERT_TRUE(QFile::link(victim, path));
    } else {
      ASSERT_TRUE(WriteFile(path, "MZ"));
      if (entry.make != Entry::Plain) {
        // For Shown the second argument is false, giving the file DOS attributes that mark it
        // visible, so its leading dot no longer hides it.
        ASSERT_TRUE(SetHidden(path, entry.make == Entry::Hidden));
      }
    }
    if (entry.threat) expected << path;
  }

  QStringList threats;
  EXPECT_FALSE(ExamineDrives(system_.Drives(), threats, kSuffix, Letters({root})));
  threats.sort();
  expected.sort();
  EXPECT_EQ(threats, expected);
}

// Zero extra entries, or 5,000.
INSTANTIATE_TEST_SUITE_P(RootSizes, RootEntries, ::testing::Values(0, 5000));

TEST_F(Examination, AHugeAutorunFileIsReadOnlyAtItsStart) {
  const QString root = Stick(QStringLiteral("HUGE"), {"run.exe", "tool.exe"});
  const QString autorun = root + QStringLiteral("/autorun.inf");
  ASSERT_TRUE(WriteFile(autorun, "[AutoRun]\nopen=run.exe\nshell=go\nshell\\go\\command=tool.exe\n"));
  // 4 GiB, all of it after those lines a hole that costs no disk.
  ASSERT_EQ(::truncate(platform::NativePath(autorun).constData(), qint64{4} << 30), 0);
  QStringList threats;
  EXPECT_TRUE(ExamineDrives(system_.Drives(), threats, kSuffix, Letters({root})));
  EXPECT_EQ(threats, (QStringList{autorun, root + QStringLiteral("/run.exe"), root + QStringLiteral("/tool.exe")}));
}

TEST_F(Examination, SymbolicLinksOnTheDriveAreNeverFollowed) {
  const QString root = Stick(QStringLiteral("STICK"), {});
  QTemporaryDir outside;
  const QString payload = outside.path() + QStringLiteral("/victim.exe");
  ASSERT_TRUE(WriteFile(payload, "user's own program"));
  ASSERT_TRUE(SetHidden(payload));
  // Both the program link and the folder link point outside the stick. The autorun names a target
  // through each, and neither may be listed or touched.
  ASSERT_TRUE(QFile::link(payload, root + QStringLiteral("/victim.exe")));
  ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/home")));
  ASSERT_TRUE(WriteFile(root + QStringLiteral("/autorun.inf"), "[AutoRun]\nopen=home\\victim.exe\nshellexecute=victim.exe\n"));
  QStringList threats;
  EXPECT_TRUE(ExamineDrives(system_.Drives(), threats, kSuffix, Letters({root})));
  EXPECT_EQ(threats, QStringList{root + QStringLiteral("/autorun.inf")});
  EXPECT_TRUE(QFile::exists(payload));
}

TEST_F(Examination, ReadOnlyFolderOrUnreadableEntriesAreSkippedQuietly) {
  const QString root = Stick(QStringLiteral("STICK"), {"x.exe*"});
  ASSERT_TRUE(WriteFile(root + QStringLiteral("/autorun.inf"), "[AutoRun]\nopen=x.exe\n"));
  // The rename can't happen (the file is held in place by a folder of the target's name that
  // can't be moved aside either): the examination still lists the file and its target.
  QDir(root).mkpath(QStringLiteral("autorun.inf.ren"));
  QDir(root).mkpath(QStringLiteral("autorun.inf.ren.ren"));
  QStringList threats;
  EXPECT_TRUE(ExamineDrives(system_.Drives(), threats, kSuffix, Letters({root})));
  EXPECT_EQ(threats, (QStringList{root + QStringLiteral("/autorun.inf"), root + QStringLiteral("/x.exe")}));
  EXPECT_TRUE(QFile::exists(root + QStringLiteral("/autorun.inf")));
}

}  // namespace
}  // namespace pylondex
