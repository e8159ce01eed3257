// Linux autorun files and desktop launchers on sticks: what the examination lists and moves aside,
// what the scan lists as threats and as risky, over a table of sticks; and the two readers of
// attacker-chosen bytes (the autoopen file's path, a launcher's display name) over tables of inputs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <vector>

#include "detect/autorun.h"
#include "detect/delete_threat.h"
#include "detect/examination.h"
#include "detect/launcher_rules.h"
#include "detect/linux_autorun.h"
#include "detect/scan_walk.h"
#include "platform/files/native_path.h"
#include "tests/support/fixture_drive.h"

namespace pylondex {
namespace {

using testing::FixtureSystem;
using testing::WriteFile;

const QString kSuffix = kRenameSuffix.toString();

TEST(AutoopenTarget, IsTheFirstLineAsARelativePath) {
  struct Case {
    QByteArray content;
    const char* target;
  };
  // An expected target of "" means the content names nothing to follow.
  const Case cases[] = {
      {"docs/holiday.pdf", "docs/holiday.pdf"},
      {"docs/holiday.pdf\nsecond line", "docs/holiday.pdf"},
      {"  run.exe \r\n", "run.exe"},
      {"\trun.exe", "run.exe"},
      {"/etc/passwd", ""},
      {"\n run.exe", ""},
      {"", ""},
      {"   ", ""},
      {QByteArray("run.exe\0.pdf", 12), ""},
      {"صور/عطلة.pdf", "صور/عطلة.pdf"},
      {"../outside.exe", "../outside.exe"},  // resolving it inside the drive refuses it
  };
  // The failing content is printed, so a broken case can be told apart from its neighbours in the
  // table.
  for (const Case& c : cases) EXPECT_EQ(AutoopenTarget(c.content), QString::fromUtf8(c.target)) << c.content.toStdString();
}

// Only the last ending counts, and its case is ignored ("JPG"). A trailing space and an invisible
// mark after it are ignored too. A name that is only the ending (".pdf"), an empty name and a
// double ending such as ".tar.gz" do not pose as a document.
TEST(LauncherName, PosesAsADocumentByItsEnding) {
  struct Case {
    const char16_t* name;
    bool disguised;
  };
  const Case cases[] = {
      {u"Invoice.pdf", true},
      {u"Holiday photos.JPG", true},
      {u"report.docx ", true},
      {u"\u202Efdp.exe", false},       // reads "exe.pdf" on screen, but ends in ".exe"
      {u"Report\u202Excod.pdf", true},  // what shows is what counts: it ends in ".pdf"
      {u"photo.png\u200E", true},       // an invisible mark after the ending changes nothing
      {u"فاتورة.pdf", true},
      {u"Text Editor", false},
      {u"archive.tar.gz", false},
      {u".pdf", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    const QString name = QString::fromUtf16(c.name);
    EXPECT_EQ(NamePosesAsDocument(name), c.disguised) << name.toStdString();
  }
  // A launcher name needs a non-empty stem and exactly the ".desktop" ending in any case; the
  // check is made on raw bytes and on QString alike.
  EXPECT_TRUE(IsLauncherName(std::string_view("Photos.DESKTOP")));
  EXPECT_TRUE(IsLauncherName(std::string_view("x.DeskTop")));
  EXPECT_FALSE(IsLauncherName(std::string_view(".desktop")));
  EXPECT_FALSE(IsLauncherName(std::string_view("x.desktopx")));
  EXPECT_FALSE(IsLauncherName(std::string_view("Photos\x0e" "desktop")));  // a byte that only looks like the dot folded
  EXPECT_FALSE(IsLauncherName(QStringLiteral("desktop.ini")));
}

// One file of a stick: its path below the root, its bytes, and whether it is hidden.
struct StickFile {
  const char* path;
  QByteArray content;
  // Make calls SetHidden after writing when this is set; a leading dot in the path is the other
  // way a file is hidden here.
  bool hidden = false;
};

struct StickCase {
  // The description of the case for a reader of the table; test names come from the case's index
  // instead.
  const char* what;
  std::vector<StickFile> files;
  QStringList examined;     // the examination's threats, below the root, in any order
  QStringList movedAside;   // names in the root that end up with the suffix
  QStringList scanThreats;  // the scan's threats
  QStringList scanRisky;    // the scan's risky launchers
};

// A minimal launcher whose Name= line is what NamePosesAsDocument reads. For example,
// Launcher("Invoice.pdf") writes "Name=Invoice.pdf", which the scan lists as a threat rather than
// as risky.
QByteArray Launcher(const char* name) { return QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=sh -c evil\n"; }

// Several rules can be read off the expectations. Only names in the root count as autorun files,
// so "docs/autorun.sh" is ignored, and only the autorun file itself is moved aside, never the
// target it names. A target is listed only when it is a program or a launcher inside the stick.
// Launchers below the root are left to the scan: hidden ones and ones whose Name (localized
// Name[ar] included) poses as a document are threats, and a plain one is risky. "autoopen.ren"
// already carries the suffix: it is listed as "autoopen" and still counts as moved aside.
std::vector<StickCase> Sticks() {
  return {
      {"a script the desktop offers to run",
       {{"autorun.sh", "#!/bin/sh\nrm -rf ~\n"}, {"notes.txt", "hello"}},
       {"autorun.sh"}, {"autorun.sh"}, {"autorun.sh"}, {}},
      {"each of the program names",
       {{".autorun", "x"}, {"autorun", "x"}},
       {".autorun", "autorun"}, {".autorun", "autorun"}, {".autorun", "autorun"}, {}},
      {"names in capitals on a file system that keeps them",
       {{"AUTORUN.SH", "x"}},
       {"autorun.sh"}, {"autorun.sh"}, {"autorun.sh"}, {}},
      {"an autoopen file naming a program deep down",
       {{"autoopen", "tools/bin/run.exe\n"}, {"tools/bin/run.exe", "MZ"}},
       {"autoopen", "tools/bin/run.exe"}, {"autoopen"}, {"autoopen", "tools/bin/run.exe"}, {}},
      {"an autoopen file naming a launcher",
       {{".autoopen", "docs/Report.desktop\r\n"}, {"docs/Report.desktop", Launcher("Report")}},
       {".autoopen", "docs/Report.desktop"}, {".autoopen"}, {".autoopen", "docs/Report.desktop"}, {}},
      {"an autoopen file naming a document: the file is left to the signature checks",
       {{"autoopen", "holiday.pdf"}, {"holiday.pdf", "%PDF"}},
       {"autoopen"}, {"autoopen"}, {"autoopen"}, {}},
      {"autoopen files naming places off the stick",
       {{"autoopen", "../outside.exe"}, {".autoopen", "/bin/sh"}},
       {"autoopen", ".autoopen"}, {"autoopen", ".autoopen"}, {"autoopen", ".autoopen"}, {}},
      {"an autoopen file moved aside earlier still names its target",
       {{"autoopen.ren", "run.exe"}, {"run.exe", "MZ"}},
       {"autoopen", "run.exe"}, {"autoopen"}, {"autoopen", "run.exe"}, {}},
      {"launchers: in the root, hidden, dressed as documents, and plain",
       {{"Photos.desktop", Launcher("Photos")},
        {"docs/.quiet.desktop", Launcher("Quiet")},
        {"docs/shown.desktop", Launcher("Shown"), true},
        {"docs/Invoice.desktop", Launcher("Invoice.pdf")},
        {"docs/Arabic.desktop", Launcher("Arabic") + "Name[ar]=فاتورة.pdf\n"},
        {"docs/Editor.desktop", Launcher("Editor")},
        {"docs/desktop.txt", "not a launcher"}},
       {"Photos.desktop"}, {},
       {"Photos.desktop", "docs/.quiet.desktop", "docs/shown.desktop", "docs/Invoice.desktop", "docs/Arabic.desktop"},
       {"docs/Editor.desktop"}},
      {"nothing of the kind",
       {{"autorun.txt", "x"}, {"autorunner", "x"}, {"docs/autorun.sh", "x"}},
       {}, {}, {}, {}},
  };
}

// The list is taken by value and sorted, so comparisons ignore the order the code under test
// reports in.
QStringList Sorted(QStringList list) {
  list.sort();
  return list;
}

// Each test gets its own FixtureSystem with a fresh "STICK" volume, so no renamed file carries
// over between cases.
class LinuxAutorunSticks : public ::testing::TestWithParam<StickCase> {
 protected:
  // Failures are EXPECTs rather than ASSERTs, so the remaining files of the stick are still
  // written and the test goes on to report its mismatches.
  QString Make(const StickCase& stick) {
    const QString root = system_.AddVolume(QStringLiteral("STICK"));
    for (const StickFile& file : stick.files) {
      const QString path = root + QLatin1Char('/') + QString::fromUtf8(file.path);
      EXPECT_TRUE(WriteFile(path, file.content)) << file.path;
      if (file.hidden) {
        EXPECT_TRUE(testing::SetHidden(path));
      }
    }
    return root;
  }
  // Each path must lie below the root plus '/', and that prefix is cut off. For example, root
  // "/m/STICK" with "/m/STICK/docs/a.desktop" gives "docs/a.desktop".
  static QStringList Relative(const QStringList& paths, const QString& root) {
    QStringList relative;
    for (const QString& path : paths) {
      EXPECT_TRUE(path.startsWith(root + QLatin1Char('/'))) << path.toStdString();
      relative.append(path.mid(root.size() + 1));
    }
    return Sorted(relative);
  }
  // Only files directly in the root are looked at, QDir::Hidden included, so ".autorun" and
  // ".autoopen" are seen. The suffix is chopped so names compare with movedAside.
  static QStringList Aside(const QString& root) {
    QStringList names = QDir(root).entryList({QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Hidden);
    for (QString& name : names) name.chop(kSuffix.size());
    return Sorted(names);
  }

  FixtureSystem system_;
};

TEST_P(LinuxAutorunSticks, TheExaminationListsAndMovesAside) {
  const StickCase& stick = GetParam();
  const QString root = Make(stick);
  QStringList threats;
  // The examination is limited to this stick's drive letter; its result says whether autorun files
  // were found.
  const bool autorun = ExamineDrives(system_.Drives(), threats, kSuffix, QString(system_.LetterOf(root)));
  EXPECT_EQ(Relative(threats, root), Sorted(stick.examined));
  EXPECT_EQ(Aside(root), Sorted(stick.movedAside));
  // Across the table, the examination reports autorun exactly when something was moved aside.
  EXPECT_EQ(autorun, !stick.movedAside.isEmpty());
  // Nothing is listed twice, and every listed threat can be found again for deletion.
  EXPECT_EQ(Sorted(threats).size(), QSet<QString>(threats.begin(), threats.end()).size());
  // Each threat is copied, so whatever ResolveThreatPath does with its argument leaves the list as
  // it was.
  for (QString threat : threats) EXPECT_TRUE(ResolveThreatPath(threat, kSuffix)) << threat.toStdString();
}

TEST_P(LinuxAutorunSticks, TheScanListsThreatsAndRiskyLaunchers) {
  const StickCase& stick = GetParam();
  const QString root = Make(stick);
  // The flag stays true throughout, so the walk runs over the whole stick.
  const std::atomic<bool> scanning{true};
  QStringList threats;
  QStringList risky;
  ScanExtras extras;
  // Risky launchers come through this separate callback; answering true lets the walk go on.
  extras.risky = [&](const QString& path) {
    risky.append(path);
    return true;
  };
  EXPECT_TRUE(WalkDrive(root, scanning, [&](const QString& path) {
    threats.append(path);
    return true;
  }, extras));
  EXPECT_EQ(Relative(threats, root), Sorted(stick.scanThreats));
  EXPECT_EQ(Relative(risky, root), Sorted(stick.scanRisky));
  // The scan runs alone on a fresh stick, yet the same root names must end with the suffix. So the
  // walk moves aside the same autorun files as the examination.
  EXPECT_EQ(Aside(root), Sorted(stick.movedAside));
}

// Test names are "Stick" plus the table index, because the case descriptions contain spaces that
// gtest names can't hold.
INSTANTIATE_TEST_SUITE_P(, LinuxAutorunSticks, ::testing::ValuesIn(Sticks()),
                         [](const ::testing::TestParamInfo<StickCase>& stick) { return "Stick" + std::to_string(stick.index); });

TEST(LinuxAutorunLinks, AnAutoopenFileOrItsTargetAsALinkLeadsNowhere) {
  FixtureSystem system;
  const QString root = system.AddVolume(QStringLiteral("STICK"));
  QTemporaryDir outside;
  ASSERT_TRUE(WriteFile(outside.path() + QStringLiteral("/payload.exe"), "MZ"));
  ASSERT_TRUE(WriteFile(outside.path() + QStringLiteral("/names"), "payload.exe"));
  // The autoopen file is a link to a file that names a program; a second names a link to a program.
  ASSERT_EQ(::symlink(platform::NativePath(outside.path() + QStringLiteral("/names")).constData(),
                      platform::NativePath(root + QStringLiteral("/.autoopen")).constData()), 0);
  // A plain autoopen file whose target, run.exe, is made a link to a program outside the stick
  // just below.
  ASSERT_TRUE(WriteFile(root + QStringLiteral("/autoopen"), "run.exe"));
  ASSERT_EQ(::symlink(platform::NativePath(outside.path() + QStringLiteral("/payload.exe")).constData(),
                      platform::NativePath(root + QStringLiteral("/run.exe")).constData()), 0);
  QStringList threats;
  ExamineDrives(system.Drives(), threats, kSuffix, QString(system.LetterOf(root)));
  // The list is exact. The linked ".autoopen" is not listed at all, and "run.exe" is not listed as
  // a target because it is a link. Only the plain autoopen file appears.
  EXPECT_EQ(threats, QStringList{root + QStringLiteral("/autoopen")});
  // No targets come back, since the one readable autoopen file names a link.
  EXPECT_TRUE(LinuxAutorunTargets(root, kSuffix).isEmpty());
  // Neither file outside the stick was moved or removed through the links.
  EXPECT_TRUE(QFile::exists(outside.path() + QStringLiteral("/payload.exe")));
  EXPECT_TRUE(QFile::exists(outside.path() + QStringLiteral("/names")));
}

}  // namespace
}  // namespace pylondex
