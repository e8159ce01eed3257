// The quarantine page in the real main window, over a quarantine folder with good, foreign and
// truncated files: listing when shown, restoring with one notice per row, emptying, and what a
// user reaches through the accessibility tree.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
#include "platform/files/native_path.h"
#include "platform/ui/my_button.h"
#include "quarantine/ui/quarantine_page.h"
#include "quarantine/ui/quarantine_view.h"
#include "res/page_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/quarantine_fixture.h"
#include "tests/support/ui_test_helpers.h"

namespace pylondex {

using testing::PathExists;
using testing::QuarantineBytes;
using testing::ReadBytes;
using testing::WriteBytes;

// Drives the real main window's quarantine page through Qt Test, over a temporary home, a fixture
// system and a temporary folder that plays a drive; init builds all three before each test
// function and cleanup drops them. Helpers write quarantine files into the home's quarantine
// folder in the support code's format, show the page and wait for its listing to go idle, and read
// the page's row model back one column at a time. The tests check that only good regular
// quarantine files become rows and that restoring shows one answered notice per selected row, in
// row order, with the buttons disabled throughout. They also check that emptying deletes only
// listed files and that every control carries its name, tip and column width.
class QuarantinePageTest : public QObject {
  Q_OBJECT

 private:
  // Every outside hook is stubbed: no update is due, a tray exists, quitting is unset, drive
  // presentation returns a null QString and examination does nothing. Showing the window therefore
  // starts no real drive work.
  std::unique_ptr<CPylondexDlg> MakeWindow() {
    MainWindowSetup setup;
    setup.home.update.isDue = [] { return false; };  // no update program here
    setup.trayAvailable = [] { return true; };
    setup.quitRequested = {};
    setup.presentDrives = [](platform::DriveTable&) { return QString(); };
    setup.examination = [](CPylondexDlg&) {};
    auto window = std::make_unique<CPylondexDlg>(std::move(setup));
    window->ShowMainWindow();
    return window;
  }
  static CQuarantineChildDlg& Page(CPylondexDlg& window) {
    // Precondition: the page under page::kQuarantine is a CQuarantineChildDlg, because
    // qobject_cast yields null for any other class and the result is dereferenced at once.
    return *qobject_cast<CQuarantineChildDlg*>(window.Page(page::kQuarantine));
  }
  // Shows the quarantine page and waits until its listing has ended.
  static bool Show(CPylondexDlg& window) {
    window.ShowPage(page::kQuarantine);
    // Waits for the listing by polling Idle while events run, for up to 10 seconds; it returns
    // false on timeout, so callers wrap it in QVERIFY.
    return QTest::qWaitFor([&] { return Page(window).Idle(); }, 10000);
  }
  // The trailing slash lets callers append a bare name, as in Folder() + "foreign.qua".
  QString Folder() const { return home_->DataHome() + QStringLiteral("/Morvelhaven Lab/Pylondex/quarantine/"); }
  QString Drive() const { return drive_->path(); }
  // A quarantine file of `content` that came from `origin`.
  QString Quarantined(const QString& name, const QString& origin, const QByteArray& content) const {
    const QString path = Folder() + name;
    // Returns an empty path when the write fails, which callers catch with isEmpty() or by
    // comparing paths.
    return WriteBytes(path, QuarantineBytes(origin, content)) ? path : QString();
  }
  // Reads the page's row model rather than the view's model, so the values carry no isolate marks;
  // column 0 gives origins and any other column gives quarantine file paths.
  static QStringList Column(CQuarantineChildDlg& page, int column) {
    QStringList values;
    for (int row = 0; row < page.Rows().rowCount(); ++row) {
      values.append(column == 0 ? page.Rows().At(row).origin : page.Rows().At(row).path);
    }
    return values;
  }
  static QString Notice(int textId, const QString& origin) {
    // The exact text a restore notice must show: the id's text with its placeholder filled by the
    // origin wrapped as a left-to-right isolate.
    return FillPlaceholder(LoadString(textId), IsolateLtr(origin));
  }
  static bool ButtonsEnabled(CQuarantineChildDlg& page) {
    // True only when all three buttons are enabled; the restore tests assert its negation while
    // notices are still open.
    return page.RefreshButton()->isEnabled() && page.RestoreButton()->isEnabled() && page.EmptyButton()->isEnabled();
  }

  // Rebuilt by init before each test function, so every test starts with a fresh data home,
  // desktop and drive folder.
  std::unique_ptr<testing::TempHome> home_;
  std::unique_ptr<testing::FixtureSystem> system_;
  std::unique_ptr<QTemporaryDir> drive_;

 private slots:
  void init() {
    home_ = std::make_unique<testing::TempHome>();
    system_ = std::make_unique<testing::FixtureSystem>();
    drive_ = std::make_unique<QTemporaryDir>();
  }
  void cleanup() {
    // Released in the reverse order of creation.
    drive_.reset();
    system_.reset();
    home_.reset();
  }

  void ShowingThePageListsWhatTheFolderHoldsNow() {
    auto window = MakeWindow();
    CQuarantineChildDlg& page = Page(*window);
    // The folder is absent before the first listing, so the listing itself must create it.
    QVERIFY(!QFileInfo::exists(Folder()));
    QVERIFY(Show(*window));
    QVERIFY(QFileInfo(Folder()).isDir());  // made by the listing
    QCOMPARE(page.Rows().rowCount(), 0);

    const QString good = Quarantined(QStringLiteral("run.exe.qua"), QStringLiteral("/media/STICK/run.exe"), "MZ");
    // Neither this 80-byte file nor the six-byte one below becomes a row, as the column checks
    // that follow show.
    QVERIFY(WriteBytes(Folder() + QStringLiteral("foreign.qua"), QByteArray(80, 'f')));
    QVERIFY(WriteBytes(Folder() + QStringLiteral("short.qua"), QByteArray("d\0c\0n\0", 6)));
    // Leaving the page and showing it again is what triggers the second listing.
    window->ShowPage(page::kHome);
    QVERIFY(Show(*window));
    QCOMPARE(Column(page, 0), QStringList{QStringLiteral("/media/STICK/run.exe")});
    QCOMPARE(Column(page, 1), QStringList{good});

    // Both columns read left to right; the headings are the page's.
    const QAbstractItemModel* shown = page.View()->model();
    // The view wraps each cell in the isolate that IsolateLtr adds, while Column reads the plain
    // values.
    QCOMPARE(shown->index(0, 0).data().toString(), IsolateLtr(QStringLiteral("/media/STICK/run.exe")));
    QCOMPARE(shown->index(0, 1).data().toString(), IsolateLtr(good));
    QCOMPARE(shown->headerData(0, Qt::Horizontal).toString(), LoadString(text::kOriginColumn));
    QCOMPARE(shown->headerData(1, Qt::Horizontal).toString(), LoadString(text::kQuarantineColumn));

    // The refresh button lists again, as does every showing of the page.
    const QString added = Quarantined(QStringLiteral("a.inf.qua"), QStringLiteral("/media/STICK/a.inf"), "");
    QTest::mouseClick(page.RefreshButton(), Qt::LeftButton);
    QTRY_VERIFY(page.Idle());
    // After the refresh both files are listed, with the new one first.
    QCOMPARE(Column(page, 1), (QStringList{added, good}));
    // The row for the removed file goes only when the page is next shown, here from the shield
    // page.
    QFile::remove(good);
    window->ShowPage(page::kShield);
    QVERIFY(Show(*window));
    QCOMPARE(Column(page, 1), QStringList{added});
  }

  void RestoreGivesOneNoticePerSelectedRowInRowOrder() {
    // This origin already holds a file, so its restore must fall back to the desktop.
    const QString taken = Drive() + QStringLiteral("/b.exe");
    QVERIFY(WriteBytes(taken, "already here"));
    // The desktop already holds c.exe, so the row whose origin folder is missing has nowhere to go
    // and must fail.
    QVERIFY(WriteBytes(home_->Desktop() + QStringLiteral("/c.exe"), "on the desktop"));
    const QString gone = Drive() + QStringLiteral("/gone/c.exe");
    // A 600-character folder name is longer than the usual 255-byte name limit, so this origin
    // cannot be made and the file falls back to the desktop; the notice must still carry the whole
    // origin.
    const QString longOrigin = Drive() + QStringLiteral("/") + QString(600, QLatin1Char('d')) + QStringLiteral("/long.exe");
    QVERIFY(!Quarantined(QStringLiteral("1.qua"), Drive() + QStringLiteral("/a.exe"), "content a").isEmpty());
    QVERIFY(!Quarantined(QStringLiteral("2.qua"), taken, "content b").isEmpty());
    QVERIFY(!Quarantined(QStringLiteral("3.qua"), gone, "content c").isEmpty());
    // Row 3 stays unselected, so left.exe must never appear.
    QVERIFY(!Quarantined(QStringLiteral("4.qua"), Drive() + QStringLiteral("/left.exe"), "not chosen").isEmpty());
    QVERIFY(!Quarantined(QStringLiteral("5.qua"), longOrigin, "long").isEmpty());
    auto window = MakeWindow();
    CQuarantineChildDlg& page = Page(*window);
    QVERIFY(Show(*window));
    QCOMPARE(page.Rows().rowCount(), 5);

    // Selected out of order as 4, 2, 0, 1; the notices must still come in row order 0, 1, 2, 4.
    for (const int row : {4, 2, 0, 1}) page.View()->SelectRow(row);
    QTest::mouseClick(page.RestoreButton(), Qt::LeftButton);
    // The buttons go grey as soon as the restore starts and stay grey until the last notice is
    // answered.
    QVERIFY(!ButtonsEnabled(page));
    // To the origin; to the desktop as the origin is taken; refused as the origin's folder is gone
    // and the desktop holds the name; to the desktop, with the whole of a long origin.
    QCOMPARE(testing::AnswerMessageBox(), Notice(text::kRestoredToOrigin, Drive() + QStringLiteral("/a.exe")));
    QVERIFY(!ButtonsEnabled(page));
    QCOMPARE(testing::AnswerMessageBox(), Notice(text::kRestoredToDesktop, taken));
    QCOMPARE(testing::AnswerMessageBox(), Notice(text::kRestoreFailed, gone));
    QCOMPARE(testing::AnswerMessageBox(), Notice(text::kRestoredToDesktop, longOrigin));
    QTRY_VERIFY(page.Idle());
    // No fifth notice appears within 200 ms, one for each of the four selected rows.
    QVERIFY(!testing::WaitForMessageBox(200));
    QVERIFY(ButtonsEnabled(page));

    // The files on disk match the notices: a taken origin keeps its own content, the desktop's
    // c.exe is untouched and nothing is written under the missing folder.
    QCOMPARE(ReadBytes(Drive() + QStringLiteral("/a.exe")), QByteArray("content a"));
    QCOMPARE(ReadBytes(taken), QByteArray("already here"));
    QCOMPARE(ReadBytes(home_->Desktop() + QStringLiteral("/b.exe")), QByteArray("content b"));
    QCOMPARE(ReadBytes(home_->Desktop() + QStringLiteral("/c.exe")), QByteArray("on the desktop"));
    QVERIFY(!PathExists(gone));
    QCOMPARE(ReadBytes(home_->Desktop() + QStringLiteral("/long.exe")), QByteArray("long"));
    QVERIFY(!PathExists(Drive() + QStringLiteral("/left.exe")));
    // The rows and the quarantine files stay.
    QCOMPARE(page.Rows().rowCount(), 5);
    // Restoring copies out and leaves all five quarantine files in place.
    QCOMPARE(QDir(Folder()).entryList(QDir::Files).size(), 5);

    // Restoring the first again: its origin is taken now, so it goes to the desktop.
    page.View()->clearSelection();
    page.View()->SelectRow(0);
    QTest::mouseClick(page.RestoreButton(), Qt::LeftButton);
    // a.exe now sits at its origin from the first restore, so this copy goes to the desktop
    // instead.
    QCOMPARE(testing::AnswerMessageBox(), Notice(text::kRestoredToDesktop, Drive() + QStringLiteral("/a.exe")));
    QTRY_VERIFY(page.Idle());
    QCOMPARE(ReadBytes(home_->Desktop() + QStringLiteral("/a.exe")), QByteArray("content a"));
  }

  void RestoreWithoutSelectionAndEmptyWithoutRowsStartNothing() {
    // A file that does not parse gives no rows, so the Empty button has nothing to delete.
    QVERIFY(WriteBytes(Folder() + QStringLiteral("foreign.qua"), QByteArray(80, 'f')));
    auto window = MakeWindow();
    CQuarantineChildDlg& page = Page(*window);
    QVERIFY(Show(*window));
    QCOMPARE(page.Rows().rowCount(), 0);
    QTest::mouseClick(page.EmptyButton(), Qt::LeftButton);
    // Idle and enabled straight after the click, which shows that nothing was started.
    QVERIFY(page.Idle() && ButtonsEnabled(page));

    QVERIFY(!Quarantined(QStringLiteral("run.exe.qua"), Drive() + QStringLiteral("/run.exe"), "MZ").isEmpty());
    QVERIFY(Show(*window));
    QCOMPARE(page.Rows().rowCount(), 1);
    // There is one row but no selection, so the restore starts nothing and shows no notice.
    QTest::mouseClick(page.RestoreButton(), Qt::LeftButton);
    QVERIFY(page.Idle() && ButtonsEnabled(page));
    QVERIFY(!testing::WaitForMessageBox(200));
    QVERIFY(!PathExists(Drive() + QStringLiteral("/run.exe")));
  }

  void EmptyingDeletesTheListedFilesOnly() {
    // The second file's content is empty; it is still listed and deleted like the first.
    const QString first = Quarantined(QStringLiteral("a.exe.qua"), QStringLiteral("/media/S/a.exe"), "MZ");
    const QString second = Quarantined(QStringLiteral("b.exe.qua"), QStringLiteral("/media/S/b.exe"), "");
    const QString foreign = Folder() + QStringLiteral("foreign.qua");
    QVERIFY(WriteBytes(foreign, QByteArray(80, 'f')));
    // A link that leads out of the folder to a quarantine file, and a FIFO: neither is listed nor
    // touched.
    const QString outside = Drive() + QStringLiteral("/outside.qua");
    QVERIFY(WriteBytes(outside, QuarantineBytes(QStringLiteral("/media/S/o.exe"), "keep")));
    // symlink and mkfifo both return 0 on success.
    QCOMPARE(::symlink(platform::NativePath(outside).constData(),
                       platform::NativePath(Folder() + QStringLiteral("link.qua")).constData()),
             0);
    // A FIFO: opening it for reading would block until a writer came.
    QCOMPARE(::mkfifo(platform::NativePath(Folder() + QStringLiteral("pipe.qua")).constData(), 0600), 0);
    auto window = MakeWindow();
    CQuarantineChildDlg& page = Page(*window);
    QVERIFY(Show(*window));
    // Only the two regular quarantine files are rows; the link, the pipe and the foreign file are
    // not.
    QCOMPARE(Column(page, 1), (QStringList{first, second}));

    QTest::mouseClick(page.EmptyButton(), Qt::LeftButton);  // no question asked
    QTRY_VERIFY(page.Idle());
    // Emptying shows no message box either.
    QVERIFY(!testing::WaitForMessageBox(200));
    QCOMPARE(page.Rows().rowCount(), 0);
    QVERIFY(!PathExists(first) && !PathExists(second));
    // The foreign file, the link, the pipe and the link's target outside the folder all survive.
    QCOMPARE(ReadBytes(foreign), QByteArray(80, 'f'));
    QVERIFY(PathExists(Folder() + QStringLiteral("link.qua")) && PathExists(Folder() + QStringLiteral("pipe.qua")));
    QCOMPARE(ReadBytes(outside), QuarantineBytes(QStringLiteral("/media/S/o.exe"), "keep"));
  }

  void ShowingThePageDuringARestoreListsAgainAfterIt() {
    QVERIFY(!Quarantined(QStringLiteral("a.qua"), Drive() + QStringLiteral("/a.exe"), "a").isEmpty());
    auto window = MakeWindow();
    CQuarantineChildDlg& page = Page(*window);
    QVERIFY(Show(*window));
    page.View()->SelectRow(0);
    QTest::mouseClick(page.RestoreButton(), Qt::LeftButton);
    // Waiting for the first notice proves the restore is still in progress.
    QVERIFY(testing::WaitForMessageBox());
    const QString added = Quarantined(QStringLiteral("b.qua"), Drive() + QStringLiteral("/b.exe"), "b");
    // Showing the page while the restore runs lists nothing yet, and the refresh click below does
    // nothing, so the count stays at 1.
    window->ShowPage(page::kQuarantine);
    QTest::mouseClick(page.RefreshButton(), Qt::LeftButton);  // grey: does nothing
    QCOMPARE(page.Rows().rowCount(), 1);
    QCOMPARE(testing::AnswerMessageBox(), Notice(text::kRestoredToOrigin, Drive() + QStringLiteral("/a.exe")));
    // Once the notice is answered, the page lists again by itself and picks up b.qua.
    QTRY_COMPARE(page.Rows().rowCount(), 2);
    QTRY_VERIFY(page.Idle());
    QCOMPARE(Column(page, 1).last(), added);
  }

  void EveryControlHasANameAndTheListItsWidths() {
    auto window = MakeWindow();
    CQuarantineChildDlg& page = Page(*window);
    QVERIFY(Show(*window));
    // The header, the list and the three buttons each expose a name read from the string table.
    QCOMPARE(page.Header()->accessibleName(), LoadString(text::kQuarantineTitle));
    QCOMPARE(page.Header()->Description(), LoadString(text::kQuarantineDescription));
    QCOMPARE(page.View()->accessibleName(), LoadString(text::kQuarantineTitle));
    QCOMPARE(page.RefreshButton()->accessibleName(), LoadString(text::kRefresh));
    QCOMPARE(page.RestoreButton()->accessibleName(), LoadString(text::kRestore));
    QCOMPARE(page.EmptyButton()->accessibleName(), LoadString(text::kEmptyQuarantine));
    QCOMPARE(page.RestoreButton()->toolTip(), LoadString(text::kRestoreTip));
    QCOMPARE(page.EmptyButton()->toolTip(), LoadString(text::kEmptyQuarantineTip));
    for (QPushButton* button : {page.RefreshButton(), page.RestoreButton(), page.EmptyButton()}) {
      // The visible text of each button equals its accessible name.
      QCOMPARE(button->text(), button->accessibleName());
    }

    const int width = page.View()->viewport()->width();
    QVERIFY(width > 0);
    // The first column takes three tenths of the viewport by integer division: a 500-pixel
    // viewport gives 150, and the second column takes the other 350, so the two fill it exactly.
    QCOMPARE(page.View()->columnWidth(0), width * 3 / 10);
    QCOMPARE(page.View()->columnWidth(0) + page.View()->columnWidth(1), width);
  }
};

}  // namespace pylondex

// QTEST_MAIN makes the QApplication and runs each private slot as a test, with init before it and
// cleanup after it.
QTEST_MAIN(pylondex::QuarantinePageTest)
#include "quarantine_page_test.moc"
