// The disk-clean window over fixture caches and trash: its rows (one per cache entry, then the
// trash row), its texts and accessible names, a second run, and hiding on Esc.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "platform/ui/ui_thread.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/look.h"
#include "tests/support/browser_cache_fixture.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/temp_home.h"
#include "tools/ui/clean_dialog.h"

namespace pylondex {

// Qt Test fixture: init() gives each test slot a fresh temporary home, fixture system and UI
// hand-over scope, and cleanup() destroys them in the reverse order, so no test sees the files or
// windows of another.
class CleanDialogTest : public QObject {
  Q_OBJECT

 private:
  // Runs a clean by the start button and waits for its last row.
  static bool Clean(CToolsCleanDlg& window) {
    // The spy is made before the click so that a CleanFinished emitted during the run is counted;
    // wait() gives false if none comes within 20 seconds.
    QSignalSpy finished(&window, &CToolsCleanDlg::CleanFinished);
    window.StartButton()->click();
    // A button still enabled right after the click means no run started, and waiting would only
    // run into the timeout, so the helper gives up at once.
    if (window.StartButton()->isEnabled()) return false;  // disabled while it runs
    return finished.wait(20000);
  }

  static void CheckTrashRow(const CToolsCleanDlg& window) {
    // The tests expect the trash row after every cache row; with no rows at all last would be -1,
    // so callers run a clean first.
    const int last = window.RowCount() - 1;
    QCOMPARE(window.Cell(last, 0), LoadString(text::kEmptyTrash));
    QCOMPARE(window.Cell(last, 1), LoadString(text::kCleanSucceeded));
  }

  // Held by unique_ptr so that init() and cleanup() can make and destroy them for each test slot.
  std::unique_ptr<testing::TempHome> home_;
  std::unique_ptr<testing::FixtureSystem> system_;
  std::unique_ptr<UiHandOverScope> handOver_;

 private slots:
  void initTestCase() { look::ApplyLook(*qApp); }
  void init() {
    home_ = std::make_unique<testing::TempHome>();
    system_ = std::make_unique<testing::FixtureSystem>();
    handOver_ = std::make_unique<UiHandOverScope>();
  }
  void cleanup() {
    // Reset in the reverse order of init().
    handOver_.reset();
    system_.reset();
    home_.reset();
  }

  void textsAndAccessibleNames() {
    CToolsCleanDlg window(nullptr);
    QVERIFY(!window.isVisible());
    // The resource text is trimmed before the compare, so whitespace around the title in the
    // resource doesn't count.
    QCOMPARE(window.windowTitle(), LoadString(text::kCleanTitle).trimmed());
    QCOMPARE(window.StartButton()->text(), LoadString(text::kCleanStart));
    QCOMPARE(window.StartButton()->accessibleName(), LoadString(text::kCleanStart));
    QVERIFY(!window.List()->accessibleName().isEmpty());
    QAbstractItemModel* model = window.List()->model();
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), LoadString(text::kCleanContentColumn));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), LoadString(text::kCleanStatusColumn));
    QCOMPARE(window.RowCount(), 0);
  }

  void emptyCacheAndTrashGiveOneRow() {
    CToolsCleanDlg window(nullptr);
    QVERIFY(Clean(window));
    QCOMPARE(window.RowCount(), 1);
    CheckTrashRow(window);
    // After CleanFinished the button is enabled again for another run.
    QVERIFY(window.StartButton()->isEnabled());
  }

  void eachEntryARowThenTheTrash() {
    const QString firefox = testing::FirefoxEntriesFolder(home_->CacheHome(), QStringLiteral("p.default"));
    const QString chrome = testing::ChromiumCacheFolder(home_->CacheHome(), QStringLiteral("google-chrome"), QStringLiteral("Default"));
    QStringList expected;
    for (int i = 0; i < 150; ++i) {  // more than one batch of rows
      testing::FirefoxEntry entry;
      entry.key = QStringLiteral("a,:https://site.example/%1").arg(i).toUtf8();
      QVERIFY(testing::WriteFile(firefox + QStringLiteral("/E%1").arg(i), testing::FirefoxEntryBytes(entry)));
      expected.append(IsolateLtr(QString::fromUtf8(entry.key.mid(3))));
    }
    // A file in the Chromium cache folder that isn't in an entry's format is expected as a row
    // under its full path, still with the deleted status.
    QVERIFY(testing::WriteFile(chrome + QStringLiteral("/0123456789abcdef_0"), "not an entry's format"));
    expected.append(IsolateLtr(chrome + QStringLiteral("/0123456789abcdef_0")));
    const QString trash = home_->DataHome() + QStringLiteral("/Trash");
    QVERIFY(testing::WriteFile(trash + QStringLiteral("/files/old.txt"), "old"));
    QVERIFY(testing::WriteFile(trash + QStringLiteral("/info/old.txt.trashinfo"), "[Trash Info]\n"));

    CToolsCleanDlg window(nullptr);
    QVERIFY(Clean(window));
    QCOMPARE(window.RowCount(), expected.size() + 1);
    QStringList shown;
    // row + 1 < RowCount() leaves out the last row, the trash row checked on its own.
    for (int row = 0; row + 1 < window.RowCount(); ++row) {
      shown.append(window.Cell(row, 0));
      QCOMPARE(window.Cell(row, 1), LoadString(text::kCacheEntryDeleted));
    }
    // Both lists are sorted, so only which rows appear is checked, not their order across the
    // caches.
    shown.sort();
    expected.sort();
    QCOMPARE(shown, expected);
    CheckTrashRow(window);
    // PYLONDEX_GRAB_DIR: a picture of the window with its rows, to look at.
    const QString grabDir = qEnvironmentVariable("PYLONDEX_GRAB_DIR");
    if (!grabDir.isEmpty()) {
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QVERIFY(window.grab().save(grabDir + QStringLiteral("/clean-window.png")));
    }
    QVERIFY(QDir(firefox).isEmpty());
    QVERIFY(QDir(trash + QStringLiteral("/files")).isEmpty());
    QVERIFY(QDir(trash + QStringLiteral("/info")).isEmpty());

    // A second run starts from no rows: the cache is empty now.
    QVERIFY(Clean(window));
    // One row again: the cache entries are gone, and the rows of the first run were dropped at the
    // start of this one.
    QCOMPARE(window.RowCount(), 1);
    CheckTrashRow(window);
  }

  void escHidesTheWindowAndShowingAgainKeepsTheRows() {
    CToolsCleanDlg window(nullptr);
    // A clean first, so there is a row that must outlive the hiding.
    QVERIFY(Clean(window));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    window.show();
    QCOMPARE(window.RowCount(), 1);
    // Enter starts nothing.
    QTest::keyClick(&window, Qt::Key_Return);
    // Return started no clean and didn't close the window either.
    QVERIFY(!window.IsCleaning());
    QVERIFY(window.isVisible());
  }

  void columnsShareTheWidth() {
    CToolsCleanDlg window(nullptr);
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableView* list = window.List();
    const int width = list->viewport()->width();
    // Integer division: a viewport 580 pixels wide gives 464 to the first column and the remaining
    // 116 to the second.
    QCOMPARE(list->columnWidth(0), width * 4 / 5);
    QCOMPARE(list->columnWidth(0) + list->columnWidth(1), width);
  }

  void closingWhileCleaningEndsTheRunWithTheWindow() {
    const QString firefox = testing::FirefoxEntriesFolder(home_->CacheHome(), QStringLiteral("p.default"));
    // 3000 entries make the run long, so the reset below is likely to come while it is still among
    // the caches.
    for (int i = 0; i < 3000; ++i) QVERIFY(testing::WriteFile(firefox + QStringLiteral("/E%1").arg(i), testing::FirefoxEntryBytes({})));
    const QString trash = home_->DataHome() + QStringLiteral("/Trash");
    QVERIFY(testing::WriteFile(trash + QStringLiteral("/files/old.txt"), "old"));
    QVERIFY(testing::WriteFile(trash + QStringLiteral("/info/old.txt.trashinfo"), "[Trash Info]\n"));
    auto window = std::make_unique<CToolsCleanDlg>(nullptr);
    window->StartButton()->click();
    window.reset();  // must neither hang nor touch the window after it is gone
    // The worker is over by now: what it left stays as it is. A run stopped among the caches never
    // reaches the trash; one that got through them all empties it.
    const QStringList left = QDir(firefox).entryList(QDir::Files);
    const bool trashKept = QFile::exists(trash + QStringLiteral("/files/old.txt"));
    QCoreApplication::processEvents();
    QCOMPARE(QDir(firefox).entryList(QDir::Files), left);
    QCOMPARE(QFile::exists(trash + QStringLiteral("/files/old.txt")), trashKept);
    // The trash comes only after all caches, so entries left behind mean the trash must still be
    // there.
    if (!left.isEmpty()) QVERIFY(trashKept);
  }
};

}  // namespace pylondex

// QTEST_MAIN makes the QApplication that the widgets need and runs each private slot as a test,
// with init() and cleanup() around it.
QTEST_MAIN(pylondex::CleanDialogTest)
#include "clean_dialog_test.moc"
