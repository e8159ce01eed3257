// The home page in the real main window: its items, version, links and accessible names, the
// shortcuts to other pages, and the update item with a stand-in update program in a program folder
// of ours that reports into the user data folder.
#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/home_page.h"
#include "app/main_window.h"
#include "platform/registry/profile.h"
#include "platform/ui/my_button.h"
#include "protect/settings.h"
#include "res/page_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/tray_commands.h"
#include "res/ui/look.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/temp_home.h"
#include "tests/support/ui_test_helpers.h"
#include "tests/support/update_stand_in.h"

namespace pylondex {

using namespace std::chrono_literals;

namespace {

// An item's caption and description as the user sees them.
QStringList Shown(const CMyButton* item) { return {item->text(), item->Description()}; }
// The expected caption and description of an item, loaded through LoadString from their ids, to
// compare with Shown.
QStringList Texts(int caption, int description) { return {LoadString(caption), LoadString(description)}; }

}  // namespace

// Every test makes its own window through MakeWindow; init gives each test a fresh TempHome and
// program folder, and cleanup takes them down again in the reverse order.
class HomePageTest : public QObject {
  Q_OBJECT

 private:
  // The real window and pages; the home page's update programs live in `programFolder_`.
  std::unique_ptr<CPylondexDlg> MakeWindow(std::function<bool()> isDue = [] { return false; },
                                           std::function<bool()> signatureChecksOn = {}) {
    // isDue defaults to never due, so no update starts by itself unless a test passes
    // HomePageSetup().update.isDue; signatureChecksOn is set only when given, otherwise the setup
    // keeps its own.
    MainWindowSetup setup;
    if (signatureChecksOn) setup.home.signatureChecksOn = std::move(signatureChecksOn);
    setup.trayAvailable = [] { return true; };
    setup.quitRequested = {};
    setup.home.update.programFolder = ProgramFolder();
    setup.home.update.pollInterval = 50ms;
    setup.home.update.isDue = std::move(isDue);
    // Links are recorded in opened_ and reported as opened, so no browser starts;
    // TheLinksOpenTheMakersPages compares this list.
    setup.home.openLink = [this](const QUrl& address) {
      opened_.append(address);
      return true;
    };
    auto window = std::make_unique<CPylondexDlg>(std::move(setup));
    window->ShowMainWindow();
    return window;
  }
  // The page at page::kHome must be a CInfoChildDlg, or the cast yields null.
  static CInfoChildDlg& Home(CPylondexDlg& window) { return *qobject_cast<CInfoChildDlg*>(window.Page(page::kHome)); }
  // Ends in a slash because file names are appended directly, as in ProgramFolder() +
  // "config.ini".
  QString ProgramFolder() const { return programFolder_->path() + QLatin1Char('/'); }
  static QString ReportFile() { return MakeUpdateReportConfig().path; }
  bool AddStandIn(const QString& name, int tenths, const QByteArray& report, int exitStatus = 0) const {
    return testing::AddUpdateStandIn(ProgramFolder(), name, tenths, report, ReportFile(), exitStatus);
  }
  QStringList Starts() const { return testing::UpdateStandInStarts(ProgramFolder()); }
  // Returns as soon as the description differs from the checking text, up to 10 s; called before
  // the checking state has shown, it returns at once.
  static bool UpdateEnded(CInfoChildDlg& page) {
    // The captions of checking and of new updates are the same word: the descriptions tell them apart.
    return QTest::qWaitFor(
        [&] { return page.UpdateItem()->Description() != LoadString(text::kCheckingUpdatesDescription); }, 10000);
  }

  std::unique_ptr<testing::TempHome> home_;
  std::unique_ptr<QTemporaryDir> programFolder_;
  QList<QUrl> opened_;

 private slots:
  // Runs before every test, so no test sees another's files, programs or opened links.
  void init() {
    home_ = std::make_unique<testing::TempHome>();
    programFolder_ = std::make_unique<QTemporaryDir>();
    opened_.clear();
  }
  void cleanup() {
    // Ends the programs still running before their folder is removed under them.
    testing::EndUpdateStandIns(ProgramFolder());
    // TheUpdateItemShowsTheCheckAndItsResult takes the owner's write permission off the folder; it
    // is given back so the QTemporaryDir can delete the folder's files.
    QFile::setPermissions(programFolder_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    programFolder_.reset();
    home_.reset();
  }

  void TheWindowOpensOnTheHomePageWithItsItems() {
    auto window = MakeWindow();
    QCOMPARE(window->VisiblePage(), page::kHome);
    CInfoChildDlg& page = Home(*window);

    QCOMPARE(Shown(page.Header()), Texts(text::kProtectionStatus, text::kProtectionStatusDescription));
    // The header is a heading, not a command: no hover tracking, grey caption and no icon, unlike
    // the three items below.
    QVERIFY(!page.Header()->HoverTracking());
    QCOMPARE(page.Header()->CaptionColour(), look::kHeadingGrey);
    QVERIFY(page.Header()->icon().isNull());
    QCOMPARE(Shown(page.ShieldItem()), Texts(text::kResidentShields, text::kResidentShieldsDescription));
    QCOMPARE(Shown(page.DataProtectionItem()),
             Texts(text::kDataLossPreventionItem, text::kDataLossPreventionDescription));
    QCOMPARE(Shown(page.UpdateItem()), Texts(text::kStartUpdate, text::kStartUpdateDescription));
    for (CMyButton* item : {page.ShieldItem(), page.DataProtectionItem(), page.UpdateItem()}) {
      QVERIFY(item->HoverTracking());
      QCOMPARE(item->CaptionColour(), look::kCaptionGreen);
      QCOMPARE(item->cursor().shape(), Qt::PointingHandCursor);
      QVERIFY(!item->icon().isNull());
    }

    // The version number reads left to right inside the Arabic line.
    QCOMPARE(page.VersionLine()->text(),
             LoadString(text::kProductVersionLabel) + IsolateLtr(LoadString(text::kProductVersion)));
    QVERIFY(!page.VersionLine()->icon().isNull());
    QCOMPARE(page.HomeLink()->text(), LoadString(text::kHomeLink));
    QCOMPARE(page.HomeLink()->toolTip(), LoadString(text::kHomeLinkTip));
    QCOMPARE(page.SupportLink()->text(), LoadString(text::kSupportLink));
    QCOMPARE(page.SupportLink()->toolTip(), LoadString(text::kSupportLinkTip));

    // Every control has a name for assistive technology.
    const QList<QAbstractButton*> controls = page.findChildren<QAbstractButton*>();
    // Seven buttons in all; findChildren also returns hidden ones, so any new button changes this
    // count until the test is brought along.
    QCOMPARE(controls.size(), 7);
    for (QAbstractButton* control : controls) {
      QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
      // The accessible name is the visible caption itself, so a screen reader says what the user
      // sees.
      QCOMPARE(control->accessibleName(), control->text());
    }
  }

  // With the note that signature checks are off too, every part of the page gets the height its
  // text needs inside the page's fixed size: no line is cut off.
  void NothingIsCutOff_data() {
    QTest::addColumn<bool>("checksOn");
    QTest::newRow("signature checks on") << true;
    QTest::newRow("signature checks off, with the note") << false;
  }
  void NothingIsCutOff() {
    QFETCH(bool, checksOn);
    // Applied before the window is made, so the sizes measured below are those of the program's
    // own fonts.
    look::ApplyLook(*qApp);  // the program's fonts and spacing, which the page's size is made for
    auto window = MakeWindow([] { return false; }, [checksOn] { return checksOn; });
    CInfoChildDlg& page = Home(*window);
    // QTRY retries until its timeout, so the note may be shown or hidden only after the window has
    // opened.
    QTRY_COMPARE(page.SignatureNote()->isVisibleTo(&page), !checksOn);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QList<QWidget*> parts{page.Header(), page.ShieldItem(), page.DataProtectionItem(), page.UpdateItem(),
                          page.VersionLine(), page.HomeLink(), page.SupportLink()};
    if (!checksOn) parts.append(page.SignatureNote());
    for (QWidget* part : parts) {
      // A word-wrapping part is measured at its actual width, any other by its size hint; a part
      // whose text needs 34 pixels but got 30 fails with "30 of 34 pixels".
      const int needed = part->hasHeightForWidth() ? part->heightForWidth(part->width()) : part->sizeHint().height();
      QVERIFY2(part->height() >= needed, qPrintable(QStringLiteral("%1: %2 of %3 pixels")
                                                       .arg(part->objectName()).arg(part->height()).arg(needed)));
      // The part's rectangle in the page's coordinates must lie within the page, so nothing is
      // pushed below its fixed size.
      const QRect onPage(part->mapTo(&page, QPoint(0, 0)), part->size());
      QVERIFY2(page.rect().contains(onPage), qPrintable(part->objectName()));
    }
  }

  void TheShortcutsOpenTheirPages() {
    auto window = MakeWindow();
    CInfoChildDlg& page = Home(*window);
    QTest::mouseClick(page.ShieldItem(), Qt::LeftButton);
    QCOMPARE(window->VisiblePage(), page::kShield);
    window->ShowPage(page::kHome);
    QTest::mouseClick(page.DataProtectionItem(), Qt::LeftButton);
    QCOMPARE(window->VisiblePage(), page::kDataProtection);
    window->ShowPage(page::kHome);
    // Pressing the header keeps the home page: it opens no other page.
    QTest::mouseClick(page.Header(), Qt::LeftButton);
    QCOMPARE(window->VisiblePage(), page::kHome);
  }

  void TheLinksOpenTheMakersPages() {
    auto window = MakeWindow();
    CInfoChildDlg& page = Home(*window);
    QTest::mouseClick(page.HomeLink(), Qt::LeftButton);
    QTest::mouseClick(page.SupportLink(), Qt::LeftButton);
    // MakeWindow never sets the addresses, so a default HomePageSetup holds the ones the window
    // used.
    const HomePageSetup defaults;
    QCOMPARE(opened_, (QList<QUrl>{defaults.homeAddress, defaults.supportAddress}));
    QCOMPARE(defaults.homeAddress.scheme(), QStringLiteral("https"));
    QVERIFY(defaults.homeAddress != defaults.supportAddress);
  }

  void TheUpdateItemShowsTheCheckAndItsResult_data() {
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QStringList>("after");
    // A check that fails puts the caption back to its start text and only the description tells of
    // the failure.
    const QStringList failed{LoadString(text::kStartUpdate), LoadString(text::kUpdateCheckFailedDescription)};
    QTest::newRow("new updates") << QByteArray("true") << 0 << Texts(text::kUpdatesFound, text::kUpdatesFoundDescription);
    QTest::newRow("none") << QByteArray("false") << 0 << Texts(text::kStartUpdate, text::kStartUpdateDescription);
    // Only exit status 0 with a report of "true" or "false" gives a result; exit status 2 or 1
    // with no report both end as failed.
    QTest::newRow("a check that could not be made") << QByteArray() << 2 << failed;
    QTest::newRow("a report that could not be written") << QByteArray() << 1 << failed;
  }
  void TheUpdateItemShowsTheCheckAndItsResult() {
    QFETCH(QByteArray, report);
    QFETCH(int, exitStatus);
    QFETCH(QStringList, after);
    QVERIFY(AddStandIn(QStringLiteral("PylondexUpdate.exe"), 8, report, exitStatus));
    // An installed program's folder, with the report an older version left there: never read.
    QVERIFY(testing::WriteFile(ProgramFolder() + QStringLiteral("config.ini"), "[morvelhaven]\nupdate=true\n"));
    // Read and execute only, for the owner as well: the check must work without writing into the
    // program folder.
    QVERIFY(QFile::setPermissions(programFolder_->path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                              QFile::ExeOther));
    auto window = MakeWindow();
    CInfoChildDlg& page = Home(*window);
    QTest::mouseClick(page.UpdateItem(), Qt::LeftButton);
    // The checking caption and description show while the program runs; the accessible name
    // follows the caption.
    QTRY_COMPARE(Shown(page.UpdateItem()), Texts(text::kCheckingUpdates, text::kCheckingUpdatesDescription));
    QCOMPARE(page.UpdateItem()->accessibleName(), LoadString(text::kCheckingUpdates));
    QVERIFY(UpdateEnded(page));
    QCOMPARE(Shown(page.UpdateItem()), after);
    QCOMPARE(page.UpdateItem()->accessibleDescription(), after[1]);
    // Exactly one program started, and the one under this name.
    QCOMPARE(Starts(), QStringList{QStringLiteral("PylondexUpdate.exe")});
    // None of these outcomes opens a message box.
    QVERIFY(!testing::WaitForMessageBox(100));
  }

  void APressWhileTheUpdateRunsDoesNothing() {
    QVERIFY(AddStandIn(QStringLiteral("PylondexUpdate.exe"), 8, "true"));
    auto window = MakeWindow();
    CInfoChildDlg& page = Home(*window);
    QTest::mouseClick(page.UpdateItem(), Qt::LeftButton);
    // The second press must come while the first run is going, so it waits for the start.
    QTRY_COMPARE(Starts().size(), 1);
    QTest::mouseClick(page.UpdateItem(), Qt::LeftButton);
    QVERIFY(UpdateEnded(page));
    // No worker is left running, so a second start, had the press made one, would already show.
    QTRY_COMPARE(window->Workers().Running(), 0);
    QCOMPARE(Starts().size(), 1);
    // Once it has ended, the next press runs it again.
    QTest::mouseClick(page.UpdateItem(), Qt::LeftButton);
    QTRY_COMPARE(Starts().size(), 2);
  }

  void AnUpdateProgramThatCantRunIsReported() {
    auto window = MakeWindow();
    CInfoChildDlg& page = Home(*window);
    QTest::mouseClick(page.UpdateItem(), Qt::LeftButton);
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kUpdaterFailed).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QTRY_COMPARE(window->Workers().Running(), 0);
    QCOMPARE(Shown(page.UpdateItem()), Texts(text::kStartUpdate, text::kStartUpdateDescription));
  }

  void AnUpdateStartsByItselfOnlyWhenDue() {
    QVERIFY(AddStandIn(QStringLiteral("PylondexUpdate.exe"), 1, "false"));
    {
      auto window = MakeWindow();
      // With isDue never true, nothing starts in 400 ms, though a program is there to be run.
      QTest::qWait(400);
      QVERIFY(Starts().isEmpty());
    }
    // The first start ever: nothing stored yet.
    auto window = MakeWindow(HomePageSetup().update.isDue);
    QTRY_COMPARE(Starts().size(), 1);
    const QString stored = platform::ReadProfileString(ProgramSettingsFile(), QStringLiteral("morvelhaven"),
                                                       QStringLiteral("date"), QStringLiteral("none"));
    // The stored date is the day of the month in UTC as a plain number, "7" on the 7th.
    QCOMPARE(stored, QString::number(QDateTime::currentDateTimeUtc().date().day()));
    QTRY_COMPARE(window->Workers().Running(), 0);
  }

  void TheTrayUpdateCommandShowsTheHomePageAndUpdates() {
    // Only a program named UpdatePylondex.exe is in the folder here, and it is the one that
    // starts.
    QVERIFY(AddStandIn(QStringLiteral("UpdatePylondex.exe"), 2, "true"));
    auto window = MakeWindow();
    window->ShowPage(page::kTools);
    // The command is given while another page shows: it must bring the home page back before
    // updating.
    window->RunTrayCommand(tray::kUpdate);
    QVERIFY(window->isVisible());
    QCOMPARE(window->VisiblePage(), page::kHome);
    QTRY_COMPARE(Starts(), QStringList{QStringLiteral("UpdatePylondex.exe")});
    // The checking text shows on the home page while the program runs, before its result.
    QTRY_COMPARE(Home(*window).UpdateItem()->Description(), LoadString(text::kCheckingUpdatesDescription));
    QVERIFY(UpdateEnded(Home(*window)));
    QCOMPARE(Shown(Home(*window).UpdateItem()), Texts(text::kUpdatesFound, text::kUpdatesFoundDescription));
  }
};

}  // namespace pylondex

// QTEST_MAIN makes the application the widgets need and runs each private slot as a test, with
// init before and cleanup after.
QTEST_MAIN(pylondex::HomePageTest)
#include "home_page_test.moc"
