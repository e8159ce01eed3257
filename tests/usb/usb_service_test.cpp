// The USB flows without a window: what each does on fixture sticks, what it tells its listeners and
// in which order, and how the flows keep out of each other's way.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "detect/autorun.h"
#include "platform/processes/hand_over_batches.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/temp_home.h"
#include "tests/support/usb_fixture.h"
#include "usb/usb_service.h"

namespace pylondex {
namespace {

using namespace std::chrono_literals;
using testing::FixtureSystem;
using testing::SetHidden;
using testing::WriteFile;

// Upper limit on how long WaitFor blocks before it reports that a line never came.
constexpr std::chrono::seconds kBound{20};

// Everything the service tells, as lines in the order told; safe from the service's workers.
class Listener {
 public:
  // Each signal is connected with Qt::DirectConnection, so its lambda runs on whichever thread
  // emits, including the service's workers. For that reason every lambda goes through add, which
  // appends under the mutex.
  explicit Listener(UsbService& service) {
    auto add = [this](QString line) {
      {
        std::lock_guard lock(mutex_);
        lines_.append(std::move(line));
      }
      // Waiters are woken after the lock is released, so a woken WaitFor can take the mutex at
      // once to recheck its line.
      changed_.notify_all();
    };
    const auto direct = Qt::DirectConnection;
    // Each signal becomes one or more lines such as "busy scan" or "examined threats=1 gone=0". A
    // bool passed to arg prints as 1 or 0.
    QObject::connect(&service, &UsbService::Busy, &service, [add](UsbFlow flow) { add(QStringLiteral("busy %1").arg(Name(flow))); }, direct);
    QObject::connect(&service, &UsbService::ExaminationStarted, &service, [add] { add(QStringLiteral("examining")); }, direct);
    QObject::connect(&service, &UsbService::ExaminationFound, &service, [add](const ExaminationResult& result) {
      add(QStringLiteral("found ") + result.threats.join(QLatin1Char(' ')));
    }, direct);
    QObject::connect(&service, &UsbService::ExaminationFinished, &service, [add](bool found, bool allGone) {
      add(QStringLiteral("examined threats=%1 gone=%2").arg(found).arg(allGone));
    }, direct);
    QObject::connect(&service, &UsbService::ScanStarted, &service, [add] { add(QStringLiteral("scanning")); }, direct);
    // One line per finding, so the order within a batch is kept as told.
    QObject::connect(&service, &UsbService::ScanFoundFiles, &service, [add](const QList<ScanFound>& found) {
      for (const ScanFound& file : found) {
        add(QStringLiteral("%1 %2").arg(file.kind == ScanFound::Kind::Risky ? QStringLiteral("risky") : QStringLiteral("threat"), file.path));
      }
    }, direct);
    // The state is told as its integer value; tests compare against the same cast of
    // SignatureState::Off.
    QObject::connect(&service, &UsbService::ScanFinished, &service, [add](SignatureState state) {
      add(QStringLiteral("scanned signatures=%1").arg(static_cast<int>(state)));
    }, direct);
    // Each outcome is told by its own row number, not its place in the list, so rows 7, 3 and 5
    // print as given.
    QObject::connect(&service, &UsbService::RowsDeleted, &service, [add](UsbFlow flow, const QList<RowOutcome>& outcomes) {
      for (const RowOutcome& outcome : outcomes) {
        add(QStringLiteral("%1 row %2 %3").arg(Name(flow)).arg(outcome.row).arg(outcome.deleted ? "deleted" : "failed"));
      }
    }, direct);
    QObject::connect(&service, &UsbService::DeletionFinished, &service, [add](UsbFlow flow, bool all) {
      add(QStringLiteral("%1 done all=%2").arg(Name(flow)).arg(all));
    }, direct);
    QObject::connect(&service, &UsbService::SafeOpenRefused, &service, [add] { add(QStringLiteral("safe open refused")); }, direct);
    QObject::connect(&service, &UsbService::SafeOpened, &service, [add](const QStringList& roots) {
      add(QStringLiteral("opened ") + roots.join(QLatin1Char(' ')));
    }, direct);
  }

  // Short words for flows, shared by the lines above and by the busy test's expectations.
  static QString Name(UsbFlow flow) {
    switch (flow) {
      case UsbFlow::Examination: return QStringLiteral("examination");
      case UsbFlow::Scan: return QStringLiteral("scan");
      case UsbFlow::DeleteResultRows: return QStringLiteral("result");
      case UsbFlow::DeleteScanRows: return QStringLiteral("scan-rows");
      case UsbFlow::SafeOpen: return QStringLiteral("safe-open");
    }
    // Reached only for a value outside the enumerators listed.
    return {};
  }

  // Returns a copy under the lock, so the caller can inspect it while workers go on appending.
  QStringList Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  // Waits, with a bound, until `line` has been told.
  bool WaitFor(const QString& line) {
    std::unique_lock lock(mutex_);
    // The predicate is rechecked after every wakeup, including spurious ones. The wait returns
    // false if kBound passes without the line.
    return changed_.wait_for(lock, kBound, [&] { return lines_.contains(line); });
  }

 private:
  // Mutable so the const Lines can lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  QStringList lines_;
};

// Members are built in declaration order. system_ and opened_ exist before MakeUsbService uses
// them, and service_ exists before listener_ connects to it.
class UsbServiceTest : public ::testing::Test {
 protected:
  // A USB stick with the given files, attached and in the service's list; names ending in "*" are hidden.
  QString Stick(const QString& label, std::initializer_list<const char*> files) {
    const QString root = testing::AttachStick(system_, service_, label);
    for (const char* entry : files) {
      QString name = QString::fromUtf8(entry);
      // For example, "photo.jpg.exe*" is written as photo.jpg.exe and then marked hidden. Every
      // file gets the content "MZ".
      const bool hidden = name.endsWith(QLatin1Char('*'));
      if (hidden) name.chop(1);
      EXPECT_TRUE(WriteFile(root + QLatin1Char('/') + name, "MZ"));
      if (hidden) {
        EXPECT_TRUE(SetHidden(root + QLatin1Char('/') + name));
      }
    }
    return root;
  }
  QStringList Opened() const { return opened_.Folders(); }

  testing::TempHome home_;  // the quarantine, and no clamd
  FixtureSystem system_;
  testing::OpenedFolders opened_;
  std::shared_ptr<UsbService> usb_ = testing::MakeUsbService(system_, &opened_);
  UsbService& service_ = *usb_;
  Listener listener_{service_};
};

// With automatic deletion off, the autorun file, the hidden file and the autorun's target are
// listed in that order. The result stays uncleared and the target stays on the stick.
TEST_F(UsbServiceTest, AnExaminationListsTheThreatsAndLeavesThemWithoutAutomaticDeletion) {
  const QString root = Stick(QStringLiteral("STICK"), {"run.exe", "photo.jpg.exe*", "notes.txt"});
  ASSERT_TRUE(WriteFile(root + QStringLiteral("/autorun.inf"), "[AutoRun]\nopen=run.exe\n"));
  service_.Examine();
  const QString autorun = root + QStringLiteral("/autorun.inf");
  const QString hidden = root + QStringLiteral("/photo.jpg.exe");
  const QString target = root + QStringLiteral("/run.exe");
  EXPECT_EQ(listener_.Lines(), (QStringList{QStringLiteral("examining"),
                                            QStringLiteral("found %1 %2 %3").arg(autorun, hidden, target),
                                            QStringLiteral("examined threats=1 gone=0")}));
  EXPECT_EQ(service_.LastResult().threats, (QStringList{autorun, hidden, target}));
  EXPECT_FALSE(service_.LastResultCleared());
  EXPECT_TRUE(QFile::exists(target));
  EXPECT_TRUE(QFile::exists(autorun + kRenameSuffix.toString()));  // moved aside all the same
}

// Expected lines: examining, found, one line per row in the order found, then the final line.
// mid(2) drops the first two.
TEST_F(UsbServiceTest, AutomaticDeletionReportsEachRowAndClearsTheResult) {
  const QString root = Stick(QStringLiteral("STICK"), {"run.exe", "photo.jpg.exe*", "notes.txt"});
  ASSERT_TRUE(WriteFile(root + QStringLiteral("/autorun.inf"), "[AutoRun]\nopen=run.exe\n"));
  service_.SetAutomaticDeletion(true);
  service_.Examine();
  const QStringList lines = listener_.Lines();
  ASSERT_EQ(lines.size(), 6) << lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(lines.mid(2), (QStringList{QStringLiteral("examination row 0 deleted"),
                                       QStringLiteral("examination row 1 deleted"),
                                       QStringLiteral("examination row 2 deleted"),
                                       QStringLiteral("examined threats=1 gone=1")}));
  EXPECT_TRUE(service_.LastResultCleared());
  // The hidden filter is included, so the listing shows that the hidden threat and the renamed
  // autorun are gone too.
  EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("notes.txt")});
}

// A service built from its own setup with a quarantine folder given. The autorun file arrives
// there under its renamed name and with the .qua ending, while the user's quarantine stays empty.
TEST_F(UsbServiceTest, AServiceWithAQuarantineOfItsOwnDeletesIntoItAndNotTheUsers) {
  UsbServiceSetup setup;
  setup.mountInfoPath = system_.MountInfoPath();
  setup.sysfsRoot = system_.SysfsRoot();
  setup.renameSuffix = kRenameSuffix.toString();
  setup.automaticDeletion = true;
  setup.quarantineFolder = home_.Root() + QStringLiteral("/station-quarantine");
  UsbService station(std::move(setup));
  const QString root = testing::AttachStick(system_, station, QStringLiteral("STICK"));
  ASSERT_TRUE(WriteFile(root + QStringLiteral("/autorun.inf"), "[AutoRun]\nopen=run.exe\n"));
  ASSERT_TRUE(WriteFile(root + QStringLiteral("/run.exe"), "MZ"));
  station.Examine();
  EXPECT_TRUE(station.LastResultCleared());
  EXPECT_EQ(QDir(home_.Root() + QStringLiteral("/station-quarantine")).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("autorun.inf.ren.qua"), QStringLiteral("run.exe.qua")}));
  const QDir users(home_.DataHome() + QStringLiteral("/Morvelhaven Lab/Pylondex/quarantine"));
  EXPECT_TRUE(users.entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(UsbServiceTest, AThreatAutomaticDeletionCannotRemoveKeepsTheDrivesUnsafe) {
  const QString root = Stick(QStringLiteral("STICK"), {"stuck.exe*", "free.exe*"});
  const testing::Immutable stuck(root + QStringLiteral("/stuck.exe"));
  // Making a file immutable needs rights or file-system support that a run may lack, so the test
  // skips then.
  if (!stuck.IsSet()) GTEST_SKIP() << "this file system or user can't make a file immutable";
  service_.SetAutomaticDeletion(true);
  service_.Examine();
  const QStringList threats = service_.LastResult().threats;
  ASSERT_EQ(threats.size(), 2);
  // The order of the two threats isn't assumed; with two rows, 1 - stuckRow is the other one.
  const int stuckRow = static_cast<int>(threats.indexOf(root + QStringLiteral("/stuck.exe")));
  const QStringList lines = listener_.Lines();
  EXPECT_TRUE(lines.contains(QStringLiteral("examination row %1 failed").arg(stuckRow)));
  EXPECT_TRUE(lines.contains(QStringLiteral("examination row %1 deleted").arg(1 - stuckRow)));
  EXPECT_EQ(lines.last(), QStringLiteral("examined threats=1 gone=0"));
  EXPECT_FALSE(service_.LastResultCleared());
  // Cleared so the check below sees SafeOpen's line alone. The failed row keeps the result
  // uncleared, which blocks safe opening.
  listener_.Clear();
  service_.SafeOpen();
  EXPECT_EQ(listener_.Lines(), QStringList{QStringLiteral("safe open refused")});
}

// A clean examination reports gone=1, yet LastResult still holds the earlier stick's threat rather
// than the empty result.
TEST_F(UsbServiceTest, ACleanExaminationKeepsTheLastResultThatFoundThreats) {
  const QString dirty = Stick(QStringLiteral("DIRTY"), {"photo.jpg.exe*"});
  service_.Examine();
  system_.PullOut(dirty);
  Stick(QStringLiteral("CLEAN"), {"notes.txt"});
  listener_.Clear();
  service_.Examine();
  EXPECT_EQ(listener_.Lines(), (QStringList{QStringLiteral("examining"), QStringLiteral("examined threats=0 gone=1")}));
  EXPECT_EQ(service_.LastResult().threats, QStringList{dirty + QStringLiteral("/photo.jpg.exe")});
}

TEST_F(UsbServiceTest, OnlyUsbDrivesOfAnArrivalJoinTheList) {
  struct Case {
    const char* what;
    testing::VolumeSpec volume;
    bool joins;
  };
  const Case cases[] = {
      {"a removable stick", {}, true},
      {"a USB hard disk", {.usb = true, .removable = false}, true},
      {"an internal disk mounted later", {.usb = false, .removable = false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The volume is named from the case's label without spaces, e.g. "aremovablestick".
    const QString root = system_.AddVolume(QString::fromUtf8(c.what).remove(QLatin1Char(' ')), c.volume);
    const QChar letter = FixtureSystem::LetterOf(root, service_.Drives());
    ASSERT_FALSE(letter.isNull());
    // One bit per drive letter with A as bit 0, so E gives 1u << 4 = 16. AddArrival answers the
    // letter that joined or an empty string.
    const quint32 mask = 1u << (letter.unicode() - u'A');
    EXPECT_EQ(service_.AddArrival(mask), c.joins ? QString(letter) : QString());
    EXPECT_EQ(service_.AttachedDrives().contains(letter), c.joins);
  }
}

// Only the first and last lines have fixed places; the findings between them come in no fixed
// order and are sorted. A visible tool.exe and a plain notes.txt are not told; the .desktop entry
// counts as risky. Signatures are off because the home has no clamd.
TEST_F(UsbServiceTest, AScanTellsEachFindingByKindAndEndsWithTheSignatureState) {
  const QString root = Stick(QStringLiteral("STICK"), {"docs/report.doc.exe*", "docs/notes.txt", "tool.exe", "docs/run.vbs"});
  ASSERT_TRUE(WriteFile(root + QStringLiteral("/docs/notes.desktop"),
                        "[Desktop Entry]\nType=Application\nName=Notes\nExec=xdg-open notes.txt\n"));
  service_.Scan();
  QStringList lines = listener_.Lines();
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines.first(), QStringLiteral("scanning"));
  EXPECT_EQ(lines.last(), QStringLiteral("scanned signatures=%1").arg(static_cast<int>(SignatureState::Off)));
  lines = lines.mid(1, lines.size() - 2);
  lines.sort();
  EXPECT_EQ(lines, (QStringList{QStringLiteral("risky ") + root + QStringLiteral("/docs/notes.desktop"),
                                QStringLiteral("threat ") + root + QStringLiteral("/docs/report.doc.exe"),
                                QStringLiteral("threat ") + root + QStringLiteral("/docs/run.vbs")}));
}

TEST_F(UsbServiceTest, GivenFoldersAreScannedAndDeletedFromInsteadOfTheDrives) {
  const QString stick = Stick(QStringLiteral("STICK"), {"a.vbs"});
  QTemporaryDir folder;
  const QString b = folder.path() + QStringLiteral("/b.vbs");
  const QString c = folder.path() + QStringLiteral("/sub/c.vbs");
  ASSERT_TRUE(WriteFile(b, "WScript") && WriteFile(c, "WScript"));
  // With roots given, the stick's a.vbs is not walked; only the folder's two files are reported.
  service_.Scan({.roots = {folder.path()}});
  QStringList found = listener_.Lines().filter(QStringLiteral("threat "));
  found.sort();
  EXPECT_EQ(found, (QStringList{QStringLiteral("threat ") + b, QStringLiteral("threat ") + c}));

  listener_.Clear();
  const QString onStick = stick + QStringLiteral("/a.vbs");
  // Rows, paths and roots travel together. Rows 0 and 2 below the given folder are deleted, while
  // the stick's file at row 1 fails, so all=0.
  service_.DeleteRows(UsbFlow::DeleteScanRows, {{0, 1, 2}, {b, onStick, c}, {folder.path()}});
  EXPECT_EQ(listener_.Lines(), (QStringList{QStringLiteral("scan-rows row 0 deleted"), QStringLiteral("scan-rows row 1 failed"),
                                            QStringLiteral("scan-rows row 2 deleted"), QStringLiteral("scan-rows done all=0")}));
  EXPECT_TRUE(QFile::exists(onStick));  // below the attached drive, not below the folders given
  EXPECT_FALSE(QFile::exists(b) || QFile::exists(c));
}

// 2000 files across 20 folders, so the walk is still running when its first findings are told.
TEST_F(UsbServiceTest, StopEndsTheWalkAtItsNextEntryAndTheScanStillEnds) {
  const QString root = Stick(QStringLiteral("LARGE"), {});
  for (int folder = 0; folder < 20; ++folder) {
    for (int file = 0; file < 100; ++file) {
      ASSERT_TRUE(WriteFile(root + QStringLiteral("/f%1/t%2.vbs").arg(folder).arg(file), "WScript"));
    }
  }
  // Stopped by the first findings told, on the walk's own thread.
  QObject::connect(&service_, &UsbService::ScanFoundFiles, &service_, [this] { service_.StopScan(); },
                   Qt::DirectConnection);
  service_.Scan();
  const QStringList lines = listener_.Lines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.last(), QStringLiteral("scanned signatures=%1").arg(static_cast<int>(SignatureState::Off)));
  const qsizetype found = lines.filter(QStringLiteral("threat ")).size();
  EXPECT_GT(found, 0);
  // Stopping from the first ScanFoundFiles handler lets at most one batch of findings through
  // before the walk ends.
  EXPECT_LE(found, HandOverBatches<ScanFound>::kMaxItems);
}

// A scan kept in a ten-minute settle time holds the drives. Each other flow then answers only with
// its busy line, and SafeOpen opens nothing.
TEST_F(UsbServiceTest, EveryOtherFlowIsBusyWhileOneHoldsTheDrives) {
  Stick(QStringLiteral("STICK"), {"notes.txt"});
  // A scan that keeps the drives in its settle time until the service shuts down.
  service_.StartScan({.settleTime = std::chrono::minutes(10)});
  // StartScan runs on a worker, so the other flows are tried only once it has told "scanning" and
  // holds the drives.
  ASSERT_TRUE(listener_.WaitFor(QStringLiteral("scanning")));
  struct Case {
    UsbFlow flow;
    std::function<void()> run;
  };
  const RowsToDelete rows{{0}, {QStringLiteral("/nowhere/run.exe")}};
  // Each row runs one flow against the held drives, and the loop expects its busy line alone.
  const Case cases[] = {
      {UsbFlow::Scan, [&] { service_.Scan(); }},
      {UsbFlow::DeleteScanRows, [&] { service_.DeleteRows(UsbFlow::DeleteScanRows, rows); }},
      {UsbFlow::DeleteResultRows, [&] { service_.DeleteRows(UsbFlow::DeleteResultRows, rows); }},
      {UsbFlow::SafeOpen, [&] { service_.SafeOpen(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Listener::Name(c.flow).toStdString());
    listener_.Clear();
    c.run();
    EXPECT_EQ(listener_.Lines(), QStringList{QStringLiteral("busy ") + Listener::Name(c.flow)});
  }
  EXPECT_TRUE(Opened().isEmpty());
  // Shutting down cuts the settle time short; the scan still ends as usual.
  listener_.Clear();
  // Shutdown ends the settle time, and the scan's final line is the only line told.
  service_.Shutdown();
  EXPECT_EQ(listener_.Lines(), QStringList{QStringLiteral("scanned signatures=%1").arg(static_cast<int>(SignatureState::Off))});
}

// Unlike the flows above, an examination started while the scan holds the drives is not turned
// away with a busy line. It waits and runs once the drives are let go.
TEST_F(UsbServiceTest, TheArrivalExaminationWaitsForTheDrivesInsteadOfGivingUp) {
  Stick(QStringLiteral("STICK"), {"photo.jpg.exe*"});
  service_.StartScan({.settleTime = std::chrono::minutes(10)});
  ASSERT_TRUE(listener_.WaitFor(QStringLiteral("scanning")));
  service_.StartExamination();
  // Stopping the walk doesn't release the drives; the settle time still holds them, so no
  // "examining" yet.
  service_.StopScan();  // the walk ends; the settle time still holds the drives
  EXPECT_FALSE(listener_.Lines().contains(QStringLiteral("examining")));
  service_.Shutdown();
  // Not turned away: it ran to its end once the scan let the drives go.
  const QStringList lines = listener_.Lines();
  EXPECT_FALSE(lines.contains(QStringLiteral("busy examination")));
  EXPECT_TRUE(lines.contains(QStringLiteral("examining")));
  EXPECT_TRUE(lines.contains(QStringLiteral("examined threats=1 gone=0")));
}

// Rows are told in the order given, each by its own number. A file off the attached drives is left
// in place and its row fails.
TEST_F(UsbServiceTest, DeletingRowsReportsEachByItsRowAndTouchesNothingOffTheDrives) {
  const QString root = Stick(QStringLiteral("STICK"), {"a.exe", "b.exe"});
  QTemporaryDir elsewhere;
  const QString outside = elsewhere.path() + QStringLiteral("/c.exe");
  ASSERT_TRUE(WriteFile(outside, "MZ"));
  // Rows 7, 3 and 5 are arbitrary numbers, so the lines show that outcomes follow the given order,
  // not sorted rows.
  service_.DeleteRows(UsbFlow::DeleteScanRows,
                      {{7, 3, 5}, {root + QStringLiteral("/b.exe"), outside, root + QStringLiteral("/a.exe")}});
  EXPECT_EQ(listener_.Lines(), (QStringList{QStringLiteral("scan-rows row 7 deleted"), QStringLiteral("scan-rows row 3 failed"),
                                            QStringLiteral("scan-rows row 5 deleted"), QStringLiteral("scan-rows done all=0")}));
  EXPECT_TRUE(QFile::exists(outside));
  EXPECT_FALSE(QFile::exists(root + QStringLiteral("/a.exe")));
}

// Safe open is refused while any threat of the last result still exists. Deleting through a scan's
// rows, with row 4, which is unrelated to the result, counts as well.
TEST_F(UsbServiceTest, SafeOpenWaitsUntilEveryThreatOfTheLastResultIsGone) {
  const QString root = Stick(QStringLiteral("STICK"), {"photo.jpg.exe*", "music.scr*"});
  service_.Examine();
  const QStringList threats = service_.LastResult().threats;
  ASSERT_EQ(threats.size(), 2);
  listener_.Clear();

  service_.SafeOpen();
  EXPECT_EQ(listener_.Lines(), QStringList{QStringLiteral("safe open refused")});
  // One of the two deleted: still refused.
  service_.DeleteRows(UsbFlow::DeleteResultRows, {{0}, {threats[0]}});
  service_.SafeOpen();
  EXPECT_EQ(listener_.Lines().last(), QStringLiteral("safe open refused"));
  // The other one, deleted from a scan's list, counts as well: the file is gone.
  service_.DeleteRows(UsbFlow::DeleteScanRows, {{4}, {threats[1]}});
  listener_.Clear();
  service_.SafeOpen();
  EXPECT_EQ(listener_.Lines(), QStringList{QStringLiteral("opened ") + root});
  EXPECT_EQ(Opened(), QStringList{root});
}

// The second stick's mount point is replaced by a symbolic link after it was listed. SafeOpen
// opens the first stick alone and tells no refusal.
TEST_F(UsbServiceTest, SafeOpenHandsOnlyRealFoldersToTheOpener) {
  const QString first = Stick(QStringLiteral("FIRST"), {"notes.txt"});
  const QString second = Stick(QStringLiteral("SECOND"), {"notes.txt"});
  // The second stick's mount point is swapped for a link after it was listed.
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QDir(second).removeRecursively());
  // QFile::link makes a symbolic link here, so the mount point's path now leads to another folder.
  ASSERT_TRUE(QFile::link(elsewhere.path(), second));
  service_.SafeOpen();
  EXPECT_EQ(listener_.Lines(), QStringList{QStringLiteral("opened ") + first});
  EXPECT_EQ(Opened(), QStringList{first});
}

}  // namespace
}  // namespace pylondex
