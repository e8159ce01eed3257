// The main window: hidden start, pages and their buttons, Esc, the tray icon and its menu, help,
// the quit watch, a second start, the start on a desktop without a tray with the tray menu in the
// top bar, and volume arrivals reaching the examination.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <atomic>
#include <mutex>

#include "app/command_panel.h"
#include "app/examination_thread.h"
#include "app/main_window.h"
#include "app/notify_scan.h"
#include "app/page_set.h"
#include "app/top_bar.h"
#include "app/tray_icon.h"
#include "detect/ui/shield_page.h"
#include "platform/drives/drive_table.h"
#include "platform/drives/usb_drives.h"
#include "platform/ui/child_page.h"
#include "protect/passwords.h"
#include "protect/ui/password_dialogs.h"
#include "res/image_ids.h"
#include "res/page_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/tray_commands.h"
#include "res/ui/look.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/temp_home.h"
#include "tests/support/ui_test_helpers.h"
#include "usb/usb_service.h"

namespace pylondex {

using namespace std::chrono_literals;

namespace {

// A page that notes what the main window asked of it.
class RecordingPage : public ChildPage {
 public:
  using ChildPage::ChildPage;
  void OnShown() override { ++shown; }
  void RunTrayCommand(int command) override { commands.append(command); }
  int shown = 0;
  QList<int> commands;
};

// What the examination hook saw, from the examination's own thread.
struct Examinations {
  std::mutex mutex;
  QStringList lists;  // the USB drive list at each call
  void Record(CPylondexDlg& window) {
    const QString letters = window.Usb().DriveList().Copy();
    std::lock_guard lock(mutex);
    lists.append(letters);
  }
  QStringList Lists() {
    std::lock_guard lock(mutex);
    return lists;
  }
};

// The password dialogs open now, of one kind.
template <typename Dialog>
QList<Dialog*> OpenDialogs() {
  QList<Dialog*> found;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible()) found.append(dialog);
  }
  return found;
}

// Waits, for at most five seconds, until `condition` holds; from any thread.
template <typename Condition>
bool WaitUntil(Condition condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > 5000) return false;
    QThread::msleep(1);
  }
  return true;
}

// The tray menu's commands and texts in order; 0 a separator.
constexpr int kCommands[] = {tray::kOpenMainWindow, 0, tray::kSafeOpen, tray::kScan, 0, tray::kUpdate, 0, tray::kQuit};
constexpr int kCommandTexts[] = {text::kOpenMainWindow, 0, text::kSafeOpenDrives, text::kScanDrives, 0, text::kUpdate,
                                 0, text::kQuit};

// A desktop that has a tray when the test says so.
struct FakeTray {
  std::atomic<bool> available{true};
};

// The URLs the desktop was asked to open.
class Opener : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void Open(const QUrl& url) { opened.append(url); }
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 public:
  // What becomes of the desktop's tray in a test.
  enum class TrayHost { Stays, MissingAtStart, GoesSilently, GoesAnnounced };

 private:
  MainWindowSetup Setup() {
    MainWindowSetup setup;
    setup.trayAvailable = [this] { return tray_.available.load(); };
    setup.trayRetryInterval = 30ms;
    setup.notifyWithoutTray = [this](const QString& title, const QString& text) {
      notifications_.append({title, text});
    };
    setup.quitRequested = [this] { return quit_.load(); };
    setup.quitWatchInterval = 5ms;
    setup.helpFile = home_->Home() + QStringLiteral("/Pylondex.html");
    setup.examination = [this](CPylondexDlg& window) { examinations_->Record(window); };
    setup.createPages = [](CPylondexDlg& window) {
      PageArray pages{};
      for (ChildPage*& page : pages) page = new RecordingPage(&window);
      return pages;
    };
    return setup;
  }
  // The letter the window's own drive table gives a mount point.
  static QChar LetterIn(CPylondexDlg& window, const QString& mountPoint) {
    return testing::FixtureSystem::LetterOf(mountPoint, window.Usb().Drives());
  }
  static RecordingPage* Recorded(CPylondexDlg& window, int index) {
    return static_cast<RecordingPage*>(window.Page(index));
  }

  std::unique_ptr<testing::TempHome> home_;
  std::unique_ptr<testing::FixtureSystem> system_;
  std::unique_ptr<Examinations> examinations_;
  FakeTray tray_;
  QList<QStringList> notifications_;  // title and text of each balloon shown without a tray
  std::atomic<bool> quit_{false};

 private slots:
  // The program's own fonts, spacing and direction, as the window sizes itself by them.
  void initTestCase() { look::ApplyLook(*qApp); }
  void init() {
    home_ = std::make_unique<testing::TempHome>();
    system_ = std::make_unique<testing::FixtureSystem>();
    examinations_ = std::make_unique<Examinations>();
    tray_.available = true;
    notifications_.clear();
    quit_ = false;
  }
  void cleanup() {
    system_.reset();
    home_.reset();
  }

  void StartsHiddenWithTheTrayIconAndItsBalloonOnly() {
    CPylondexDlg window(Setup());
    QSignalSpy added(&window.Tray(), &TrayIcon::Added);
    window.Start();
    QCOMPARE(added.count(), 1);
    QVERIFY(window.Tray().IsAdded());
    QVERIFY(window.Tray().Icon().isVisible());
    QCOMPARE(window.Tray().Icon().toolTip(), LoadString(text::kTrayTip));
    QTest::qWait(50);
    QVERIFY(!window.isVisible());
    QVERIFY(!window.WasShown());
    QVERIFY(!window.Popup().isVisible());
    QVERIFY(notifications_.isEmpty());  // the balloon itself, nothing in its stead
    QVERIFY(window.TopBar().CommandsButton()->isHidden());
    QVERIFY(examinations_->Lists().isEmpty());  // no USB drive: no examination
    QCOMPARE(window.VisiblePage(), page::kHome);
    QVERIFY(window.NavigationButton(1)->isChecked());
    QVERIFY(window.TopBar().IsProtected());
    QCOMPARE(window.TopBar().StatusButton()->text(), LoadString(text::kProtected));
  }

  void NavigationButtonsShowTheirPagePressed_data() {
    QTest::addColumn<int>("index");
    for (int index = 1; index <= page::kCount; ++index) QTest::addRow("page %d", index) << index;
  }
  void NavigationButtonsShowTheirPagePressed() {
    QFETCH(int, index);
    CPylondexDlg window(Setup());
    window.ShowMainWindow();
    const int shownBefore = Recorded(window, index)->shown;
    QTest::mouseClick(window.NavigationButton(index), Qt::LeftButton);
    QCOMPARE(window.VisiblePage(), index);
    auto* stack = window.findChild<QStackedWidget*>();
    QCOMPARE(stack->currentWidget(), window.Page(index));
    QVERIFY(window.Page(index)->isVisible());
    for (int other = 1; other <= page::kCount; ++other) {
      QCOMPARE(window.NavigationButton(other)->isChecked(), other == index);
      if (other != index) QVERIFY(!window.Page(other)->isVisible());
    }
    QCOMPARE(Recorded(window, index)->shown, shownBefore + 1);
    // Clicking the pressed button again keeps it pressed.
    QTest::mouseClick(window.NavigationButton(index), Qt::LeftButton);
    QVERIFY(window.NavigationButton(index)->isChecked());
    const int texts[] = {text::kHomePage,           text::kShieldPage, text::kScanPage,
                         text::kDataProtectionPage, text::kToolsPage,  text::kQuarantinePage};
    QCOMPARE(window.NavigationButton(index)->text(), LoadString(texts[index - 1]));
  }

  // A screen reader ticks a navigation button through its toggle action, which sends no click.
  void NavigationButtonsShowTheirPageThroughTheAccessibleToggle() {
    CPylondexDlg window(Setup());
    window.ShowMainWindow();
    for (int index : {page::kQuarantine, page::kScan, page::kHome}) {
      const int shownBefore = Recorded(window, index)->shown;
      QVERIFY(testing::DoAccessibleAction(window.NavigationButton(index), QAccessibleActionInterface::toggleAction()));
      QCOMPARE(window.VisiblePage(), index);
      QVERIFY(window.Page(index)->isVisible());
      QCOMPARE(Recorded(window, index)->shown, shownBefore + 1);
      for (int other = 1; other <= page::kCount; ++other)
        QCOMPARE(window.NavigationButton(other)->isChecked(), other == index);
    }
  }

  void AnIndexOutsideThePagesShowsNone() {
    CPylondexDlg window(Setup());
    window.ShowMainWindow();
    window.ShowPage(page::kCount + 1);
    QCOMPARE(window.VisiblePage(), 0);
    for (int index = 1; index <= page::kCount; ++index) {
      QVERIFY(!window.NavigationButton(index)->isChecked());
      QVERIFY(!window.Page(index)->isVisible());
    }
    window.ShowPage(page::kScan);
    QVERIFY(window.NavigationButton(page::kScan)->isChecked());
  }

  void EscAndTheCloseBoxHideTheWindowAndEnterDoesNothing() {
    CPylondexDlg window(Setup());
    QSignalSpy ended(&window, &CPylondexDlg::Ended);
    window.ShowMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_Return);
    QVERIFY(window.isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    window.ShowMainWindow();
    window.close();
    QVERIFY(!window.isVisible());
    QCOMPARE(ended.count(), 0);  // the program keeps running in the tray
  }

  // The tray icon's menu, and the same commands in the window for a desktop without a tray.
  void TheTrayMenuHasItsCommandsInOrder() {
    CPylondexDlg window(Setup());
    QMenu& menu = window.Tray().Menu();
    emit menu.aboutToShow();  // the texts as they are shown
    const QList<QAction*> actions = menu.actions();
    QCOMPARE(actions.size(), 8);
    for (int i = 0; i < 8; ++i) {
      QCOMPARE(actions[i]->isSeparator(), kCommands[i] == 0);
      if (kCommands[i] == 0) continue;
      QCOMPARE(actions[i]->data().toInt(), kCommands[i]);
      QCOMPARE(actions[i]->text(), LoadString(kCommandTexts[i]));
    }
    QCOMPARE(menu.defaultAction(), actions[0]);
    QCOMPARE(window.Tray().Icon().contextMenu(), &menu);
  }

  void TheWindowsCommandsFollowTheTrayMenu() {
    tray_.available = false;
    CPylondexDlg window(Setup());
    window.Start();
    QToolButton* opener = window.TopBar().CommandsButton();
    QCOMPARE(opener->accessibleName(), LoadString(text::kTrayCommands));
    QVERIFY(!opener->icon().pixmap(22, 22).isNull());
    QVERIFY(!window.Commands().IsOpen());
    QTest::mouseClick(opener, Qt::LeftButton);
    QVERIFY(window.Commands().IsOpen());
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&window.Commands());
    QVERIFY(group);
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Name), LoadString(text::kTrayCommands));
    // The buttons in the menu's order, each a control of the window that a screen reader names.
    const QList<QPushButton*> buttons = window.Commands().findChildren<QPushButton*>();
    QList<int> order;
    for (int i = 0; i < 8; ++i) {
      if (kCommands[i] != 0) order.append(i);
    }
    QCOMPARE(buttons.size(), order.size());
    for (qsizetype b = 0; b < buttons.size(); ++b) {
      const int i = order[b];
      QCOMPARE(buttons[b], window.Commands().Button(kCommands[i]));
      QCOMPARE(buttons[b]->text(), LoadString(kCommandTexts[i]));
      QVERIFY(buttons[b]->isVisible());
      QCOMPARE(buttons[b]->window(), &window);
    }
    // It hangs below the button, inside the window.
    const QRect panel = window.Commands().geometry();
    const QRect button(opener->mapTo(&window, QPoint(0, 0)), opener->size());
    QCOMPARE(panel.top(), button.bottom() + 1);
    QVERIFY(window.rect().contains(panel));
  }

  void TrayCommandsReachTheWindowAndTheirPages() {
    CPylondexDlg window(Setup());
    window.Start();
    QMenu& menu = window.Tray().Menu();
    auto trigger = [&](int command) {
      for (QAction* action : menu.actions()) {
        if (action->data().toInt() == command) action->trigger();
      }
    };

    // The first commands come before the event loop has run, so before the window's contents have
    // been built after the tray icon: each builds what it reaches.
    trigger(tray::kSafeOpen);  // safe open leaves the window in the tray
    QCOMPARE(Recorded(window, page::kShield)->commands, QList<int>{tray::kSafeOpen});
    QVERIFY(!window.isVisible());

    trigger(tray::kScan);
    QVERIFY(window.isVisible());
    QCOMPARE(window.VisiblePage(), page::kScan);
    QCOMPARE(Recorded(window, page::kScan)->commands, QList<int>{tray::kScan});
    QCoreApplication::processEvents();  // the building that was due after the tray icon changes nothing
    QCOMPARE(window.VisiblePage(), page::kScan);
    QCOMPARE(window.findChildren<ChildPage*>().size(), qsizetype{page::kCount});

    window.hide();
    trigger(tray::kUpdate);
    QVERIFY(window.isVisible());
    QCOMPARE(window.VisiblePage(), page::kHome);
    QCOMPARE(Recorded(window, page::kHome)->commands, QList<int>{tray::kUpdate});

    window.hide();
    trigger(tray::kOpenMainWindow);
    QVERIFY(window.isVisible());
    QCOMPARE(window.VisiblePage(), page::kHome);

    window.hide();
    emit window.Tray().Icon().activated(QSystemTrayIcon::Trigger);  // a left click
    QVERIFY(window.isVisible());
    window.hide();
    emit window.Tray().Icon().activated(QSystemTrayIcon::Context);  // the menu's own business
    QVERIFY(!window.isVisible());
  }

  void QuitWithoutAPasswordEndsTheProgramAndTakesTheIconAway() {
    CPylondexDlg window(Setup());
    QSignalSpy ended(&window, &CPylondexDlg::Ended);
    window.Start();
    window.RunTrayCommand(tray::kQuit);
    QCOMPARE(ended.count(), 1);
    QVERIFY(!window.Tray().IsAdded());
    QVERIFY(!window.Tray().Icon().isVisible());
  }

  void QuitWithAPasswordEndsOnlyWithTheRightOne() {
    QVERIFY(StorePassword(QStringLiteral("Secret"), RegistrySettingNames()));
    CPylondexDlg window(Setup());
    QSignalSpy ended(&window, &CPylondexDlg::Ended);
    window.Start();

    window.RunTrayCommand(tray::kQuit);
    auto* dialog = qobject_cast<CVerifyPwdDlg*>(window.QuitPasswordDialog());
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    dialog->Password()->setText(QStringLiteral("secret"));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kWrongPassword));
    QCOMPARE(ended.count(), 0);
    QTest::keyClick(dialog, Qt::Key_Escape);  // cancelled: everything keeps running
    QTRY_VERIFY(!window.QuitPasswordDialog());
    QCOMPARE(ended.count(), 0);
    QVERIFY(window.Tray().IsAdded());

    window.RunTrayCommand(tray::kQuit);
    dialog = qobject_cast<CVerifyPwdDlg*>(window.QuitPasswordDialog());
    QVERIFY(dialog);
    window.RunTrayCommand(tray::kQuit);  // a second quit brings the same dialog forward
    QCOMPARE(window.QuitPasswordDialog(), dialog);
    dialog->Password()->setText(QStringLiteral("Secret"));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QCOMPARE(ended.count(), 1);
    QVERIFY(!window.Tray().IsAdded());
  }

  void TheSettingsButtonOpensThePasswordSettings() {
    CPylondexDlg window(Setup());
    window.ShowMainWindow();
    QTest::mouseClick(window.TopBar().SettingsButton(), Qt::LeftButton);
    auto* dialog = qobject_cast<CSetPwdDlg*>(window.SettingsPasswordDialog());
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(!dialog->HadPassword());
    dialog->NewPassword()->setText(QStringLiteral("pw"));
    dialog->ConfirmPassword()->setText(QStringLiteral("pw"));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QTRY_VERIFY(!window.SettingsPasswordDialog());
    QVERIFY(VerifyPassword(QStringLiteral("pw"), RegistrySettingNames()));
  }

  void QuitAndThePasswordSettingsEachHaveTheirOwnDialog() {
    QVERIFY(StorePassword(QStringLiteral("Secret"), RegistrySettingNames()));
    CPylondexDlg window(Setup());
    QSignalSpy ended(&window, &CPylondexDlg::Ended);
    window.Start();
    window.ShowMainWindow();
    window.RunTrayCommand(tray::kQuit);
    QTRY_COMPARE(OpenDialogs<CVerifyPwdDlg>().size(), 1);
    CVerifyPwdDlg* quit = OpenDialogs<CVerifyPwdDlg>().front();

    // The settings while the quit waits for its password: a dialog of their own, and a password
    // changed there ends nothing.
    QTest::mouseClick(window.TopBar().SettingsButton(), Qt::LeftButton);
    QTRY_COMPARE(OpenDialogs<CSetPwdDlg>().size(), 1);
    CSetPwdDlg* settings = OpenDialogs<CSetPwdDlg>().front();
    settings->OldPassword()->setText(QStringLiteral("Secret"));
    settings->NewPassword()->setText(QStringLiteral("Other"));
    settings->ConfirmPassword()->setText(QStringLiteral("Other"));
    QTest::mouseClick(settings->OkButton(), Qt::LeftButton);
    QTRY_VERIFY(OpenDialogs<CSetPwdDlg>().isEmpty());
    QVERIFY(VerifyPassword(QStringLiteral("Other"), RegistrySettingNames()));
    QCOMPARE(ended.count(), 0);

    // The quit still waits, and takes the password as it is now.
    QVERIFY(quit->isVisible());
    quit->Password()->setText(QStringLiteral("Other"));
    QTest::mouseClick(quit->OkButton(), Qt::LeftButton);
    QCOMPARE(ended.count(), 1);
  }

  void ATrayQuitWhileThePasswordSettingsAreOpenIsNotLost() {
    QVERIFY(StorePassword(QStringLiteral("Secret"), RegistrySettingNames()));
    CPylondexDlg window(Setup());
    QSignalSpy ended(&window, &CPylondexDlg::Ended);
    window.Start();
    window.ShowMainWindow();
    QTest::mouseClick(window.TopBar().SettingsButton(), Qt::LeftButton);
    QTRY_COMPARE(OpenDialogs<CSetPwdDlg>().size(), 1);
    window.RunTrayCommand(tray::kQuit);
    QTRY_COMPARE(OpenDialogs<CVerifyPwdDlg>().size(), 1);
    QCOMPARE(OpenDialogs<CSetPwdDlg>().size(), 1);  // the settings stay as they were
    CVerifyPwdDlg* quit = OpenDialogs<CVerifyPwdDlg>().front();
    quit->Password()->setText(QStringLiteral("Secret"));
    QTest::mouseClick(quit->OkButton(), Qt::LeftButton);
    QCOMPARE(ended.count(), 1);
    QTRY_VERIFY(OpenDialogs<CSetPwdDlg>().isEmpty());  // the program's end takes them away
  }

  void TheTrayIconIsTriedAgainWhileTheDesktopHasNoTray() {
    tray_.available = false;
    CPylondexDlg window(Setup());
    QSignalSpy added(&window.Tray(), &TrayIcon::Added);
    window.Start();
    QVERIFY(!window.Tray().IsAdded());
    QVERIFY(window.Tray().IsRetrying());
    QTest::qWait(100);  // several tries, none succeeding, none showing anything
    QCOMPARE(added.count(), 0);
    tray_.available = true;
    QTRY_COMPARE(added.count(), 1);
    QVERIFY(window.Tray().IsAdded());
    QVERIFY(!window.Tray().IsRetrying());
    QTest::qWait(100);
    QCOMPARE(added.count(), 1);  // no more tries once it is there
  }

  void ARestartedTrayHostGetsTheIconBack() {
    MainWindowSetup setup = Setup();
    setup.trayRetryInterval = 10s;  // nothing here may come from a retry
    CPylondexDlg window(std::move(setup));
    QSignalSpy added(&window.Tray(), &TrayIcon::Added);
    window.Start();
    QCOMPARE(added.count(), 1);
    // The host goes away: the icon waits for the next one.
    tray_.available = false;
    QVERIFY(QMetaObject::invokeMethod(&window.Tray(), "OnTrayHostChanged"));
    QVERIFY(!window.Tray().IsAdded());
    QTRY_VERIFY(window.Tray().IsRetrying());
    // A new host gets the icon at once, with its balloon, and the retry ends.
    window.Tray().Icon().hide();
    tray_.available = true;
    QVERIFY(QMetaObject::invokeMethod(&window.Tray(), "OnTrayHostChanged"));
    QTRY_COMPARE(added.count(), 2);
    QVERIFY(window.Tray().Icon().isVisible());
    QVERIFY(!window.Tray().IsRetrying());
    QTest::qWait(100);
    QCOMPARE(added.count(), 2);
    // A host that changes while one is present gets the icon again.
    QVERIFY(QMetaObject::invokeMethod(&window.Tray(), "OnTrayHostChanged"));
    QTRY_COMPARE(added.count(), 3);
    // After the end nothing brings it back.
    window.EndProgram();
    QVERIFY(QMetaObject::invokeMethod(&window.Tray(), "OnTrayHostChanged"));
    QTest::qWait(50);
    QCOMPARE(added.count(), 3);
    QVERIFY(!window.Tray().Icon().isVisible());
  }

  void TheStatusButtonOpensTheShieldPageOnlyWhileThreatsRemain() {
    CPylondexDlg window(Setup());
    window.ShowMainWindow();
    QTest::mouseClick(window.TopBar().StatusButton(), Qt::LeftButton);
    QCOMPARE(window.VisiblePage(), page::kHome);
    window.TopBar().SetProtectionState(false);
    QCOMPARE(window.TopBar().StatusButton()->text(), LoadString(text::kDeleteTheThreats));
    QTest::mouseClick(window.TopBar().StatusButton(), Qt::LeftButton);
    QCOMPARE(window.VisiblePage(), page::kShield);
    window.TopBar().SetProtectionState(true);
    QCOMPARE(window.TopBar().StatusButton()->text(), LoadString(text::kProtected));
  }

  void HelpOpensTheDocumentOrSaysItCannot() {
    Opener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "Open");
    CPylondexDlg window(Setup());
    window.ShowMainWindow();

    // No document: a message, nothing handed to the desktop.
    QTimer::singleShot(0, window.TopBar().HelpButton(), &QToolButton::click);
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kHelpMissing));
    QVERIFY(opener.opened.isEmpty());
    QTest::keyClick(&window, Qt::Key_F1);  // the toolkit's help request goes the same way
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kHelpMissing));

    QFile help(home_->Home() + QStringLiteral("/Pylondex.html"));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.close();
    QVERIFY(window.OpenHelpFile());
    QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(help.fileName())});
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  }

  void AQuitRequestEndsTheProgram() {
    CPylondexDlg window(Setup());
    QSignalSpy ended(&window, &CPylondexDlg::Ended);
    window.Start();
    QTest::qWait(50);  // ten looks at the request, none finding it
    QCOMPARE(ended.count(), 0);
    quit_ = true;
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(!window.Tray().IsAdded());
  }

  // A second start, as from the desktop's menu, with the window never shown and then after it was
  // shown and closed. Without a tray icon to reach it by, it always comes forward.
  void ASecondStartRaisesTheWindow_data() {
    QTest::addColumn<TrayHost>("host");
    QTest::addColumn<bool>("raisedBeforeShown");
    QTest::newRow("tray: only a window shown before") << TrayHost::Stays << false;
    QTest::newRow("no tray at start") << TrayHost::MissingAtStart << true;
    QTest::newRow("tray host gone without a word") << TrayHost::GoesSilently << true;
    QTest::newRow("tray host gone, announced") << TrayHost::GoesAnnounced << true;
  }
  void ASecondStartRaisesTheWindow() {
    QFETCH(TrayHost, host);
    QFETCH(bool, raisedBeforeShown);
    tray_.available = host != TrayHost::MissingAtStart;
    MainWindowSetup setup = Setup();
    setup.trayRetryInterval = 10s;  // a host that went stays gone for the test
    CPylondexDlg window(std::move(setup));
    window.Start();
    window.hide();  // closed, when it came up at start
    if (host == TrayHost::GoesSilently || host == TrayHost::GoesAnnounced) tray_.available = false;
    if (host == TrayHost::GoesAnnounced) {
      QSignalSpy gone(&window.Tray(), &TrayIcon::Gone);
      QVERIFY(QMetaObject::invokeMethod(&window.Tray(), "OnTrayHostChanged"));
      QTRY_COMPARE(gone.count(), 1);
    }
    window.RaiseForSecondStart();
    QCOMPARE(window.isVisible(), raisedBeforeShown);
    QCOMPARE(window.TopBar().CommandsButton()->isVisible(), raisedBeforeShown);
    window.ShowMainWindow();
    window.hide();
    window.RaiseForSecondStart();
    QVERIFY(window.isVisible());
  }

  // Each showing asks for the focus with the startup id of the start that brought it: the program's
  // own start, a later start; a finding brings none. An id is used once, and one that brought
  // nothing up is not kept for later.
  void EachShowingAsksForTheFocusWithItsStartupId() {
    tray_.available = false;
    QStringList tokens;
    MainWindowSetup setup = Setup();
    setup.startupActivationToken = QStringLiteral("start-1");
    setup.activate = [&tokens](QWidget& shown, const QString& token) {
      QVERIFY(shown.isVisible());
      tokens.append(token);
    };
    {
      CPylondexDlg window(std::move(setup));
      window.Start();
      window.hide();
      window.RaiseForSecondStart(QStringLiteral("second-2"));
      window.ShowMainWindow();
    }
    QCOMPARE(tokens, (QStringList{QStringLiteral("start-1"), QStringLiteral("second-2"), QString()}));

    tray_.available = true;
    tokens.clear();
    MainWindowSetup traySetup = Setup();
    traySetup.activate = [&tokens](QWidget&, const QString& token) { tokens.append(token); };
    CPylondexDlg inTray(std::move(traySetup));
    inTray.Start();
    inTray.RaiseForSecondStart(QStringLiteral("never-shown"));  // stays in the tray
    QVERIFY(!inTray.isVisible());
    inTray.ShowMainWindow();
    QCOMPARE(tokens, QStringList{QString()});
  }

  void WithoutATrayTheWindowComesUpAndTheBalloonGoesToTheDesktop() {
    tray_.available = false;
    CPylondexDlg window(Setup());
    QSignalSpy ended(&window, &CPylondexDlg::Ended);
    window.Start();
    QVERIFY(window.isVisible());
    QVERIFY(window.WasShown());
    QCOMPARE(window.VisiblePage(), page::kHome);
    QCOMPARE(notifications_, (QList<QStringList>{{LoadString(text::kProductName), LoadString(text::kTrayTip)}}));
    QVERIFY(window.TopBar().CommandsButton()->isVisible());
    QVERIFY(!window.Tray().IsAdded());
    // The bar keeps to the width of the navigation column and the pages below it.
    QCOMPARE(window.width(), window.findChild<QWidget*>(QStringLiteral("Navigation"))->width() +
                                 window.findChild<QStackedWidget*>()->width());

    // Closing it leaves the program running.
    window.close();
    QVERIFY(!window.isVisible());
    QCOMPARE(ended.count(), 0);

    // A tray that appears later gets the icon and the balloon, and the top bar gives its commands
    // back to the icon; nothing more goes to the desktop's notifications.
    QSignalSpy added(&window.Tray(), &TrayIcon::Added);
    tray_.available = true;
    QTRY_COMPARE(added.count(), 1);
    QVERIFY(window.Tray().Icon().isVisible());
    window.ShowMainWindow();
    QVERIFY(window.TopBar().CommandsButton()->isHidden());
    QCOMPARE(notifications_.size(), 1);
  }

  // The log-in start: hidden with a tray or without one; the balloon's message still goes out, and a
  // start from the menu brings the window up.
  void AStartAtLogInStaysHiddenUntilAStartFromTheMenu_data() {
    QTest::addColumn<bool>("tray");
    QTest::newRow("with a tray") << true;
    QTest::newRow("without a tray") << false;
  }
  void AStartAtLogInStaysHiddenUntilAStartFromTheMenu() {
    QFETCH(bool, tray);
    tray_.available = tray;
    MainWindowSetup setup = Setup();
    setup.startHidden = true;
    CPylondexDlg window(std::move(setup));
    window.Start();
    QTest::qWait(50);
    QVERIFY(!window.isVisible());
    QVERIFY(!window.WasShown());
    QCOMPARE(window.Tray().IsAdded(), tray);
    QCOMPARE(notifications_.size(), tray ? 0 : 1);

    window.RaiseForSecondStart();
    QCOMPARE(window.isVisible(), !tray);  // with a tray the icon is the way in
  }

  // The keyboard: F10 opens the commands with the first focused, the arrows go round them, Esc
  // closes them (not the window) and gives the focus back; a click elsewhere and a tray that
  // appears close them too.
  void TheWindowsCommandsByKeyboard() {
    tray_.available = false;
    CPylondexDlg window(Setup());
    window.Start();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    CommandPanel& commands = window.Commands();
    QToolButton* opener = window.TopBar().CommandsButton();
    QTest::keyClick(&window, Qt::Key_F10);
    QTRY_VERIFY(commands.IsOpen());
    QCOMPARE(QApplication::focusWidget(), commands.Button(tray::kOpenMainWindow));
    const int round[] = {tray::kSafeOpen, tray::kScan, tray::kUpdate, tray::kQuit, tray::kOpenMainWindow};
    for (int command : round) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
      QCOMPARE(QApplication::focusWidget(), commands.Button(command));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), commands.Button(tray::kQuit));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!commands.IsOpen());
    QVERIFY(window.isVisible());
    QCOMPARE(QApplication::focusWidget(), opener);
    QVERIFY(Recorded(window, page::kHome)->commands.isEmpty());  // nothing was run

    // Tab past the last command leaves them, and they close.
    QTest::keyClick(&window, Qt::Key_F10);
    QTRY_VERIFY(commands.IsOpen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(!commands.IsOpen());
    QVERIFY(window.isVisible());

    // Space on a focused command runs it.
    QTest::keyClick(&window, Qt::Key_F10);
    QTRY_VERIFY(commands.IsOpen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!commands.IsOpen());
    QCOMPARE(Recorded(window, page::kShield)->commands, QList<int>{tray::kSafeOpen});

    // A click elsewhere in the window.
    QTest::mouseClick(opener, Qt::LeftButton);
    QVERIFY(commands.IsOpen());
    QTest::mouseClick(window.NavigationButton(page::kTools), Qt::LeftButton);
    QVERIFY(!commands.IsOpen());
    QCOMPARE(window.VisiblePage(), page::kTools);  // the click went on to where it was aimed
    // The button closes what it opened.
    QTest::mouseClick(opener, Qt::LeftButton);
    QVERIFY(commands.IsOpen());
    QTest::mouseClick(opener, Qt::LeftButton);
    QVERIFY(!commands.IsOpen());

    // A tray that appears takes the commands over.
    QTest::mouseClick(opener, Qt::LeftButton);
    QVERIFY(commands.IsOpen());
    tray_.available = true;
    QTRY_VERIFY(window.Tray().IsAdded());
    QVERIFY(!commands.IsOpen());
    QVERIFY(opener->isHidden());
  }

  // Every command of the window is a stop of the Tab key: the top bar's buttons, the navigation
  // buttons and, while they are open, the tray menu's commands.
  void EveryCommandOfTheWindowIsATabStop() {
    tray_.available = false;
    CPylondexDlg window(Setup());
    window.Start();
    QList<QWidget*> commands{window.TopBar().StatusButton(), window.TopBar().HelpButton(),
                             window.TopBar().SettingsButton(), window.TopBar().CommandsButton()};
    for (int index = 1; index <= page::kCount; ++index) commands.append(window.NavigationButton(index));
    window.Commands().Open(window.TopBar().CommandsButton());
    for (QPushButton* button : window.Commands().findChildren<QPushButton*>()) commands.append(button);
    QList<QWidget*> stops;
    for (QWidget* at = window.nextInFocusChain(); at != &window; at = at->nextInFocusChain()) {
      if (at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus)) stops.append(at);
    }
    for (QWidget* command : commands) {
      QVERIFY2(stops.contains(command), qPrintable(command->objectName() + command->property("text").toString()));
    }
  }

  void TheWindowsCommandsReachTheWindowAndTheirPages() {
    tray_.available = false;
    CPylondexDlg window(Setup());
    window.Start();
    // Each command as a screen reader presses it: the commands button's action, then the command's.
    auto trigger = [&](int command) {
      const QString press = QAccessibleActionInterface::pressAction();
      QVERIFY(testing::DoAccessibleAction(window.TopBar().CommandsButton(), press));
      QTRY_VERIFY(window.Commands().IsOpen());
      QVERIFY(testing::DoAccessibleAction(window.Commands().Button(command), press));
      QTRY_VERIFY(!window.Commands().IsOpen());
    };
    trigger(tray::kSafeOpen);
    QCOMPARE(Recorded(window, page::kShield)->commands, QList<int>{tray::kSafeOpen});
    trigger(tray::kScan);
    QCOMPARE(window.VisiblePage(), page::kScan);
    QCOMPARE(Recorded(window, page::kScan)->commands, QList<int>{tray::kScan});
    trigger(tray::kUpdate);
    QCOMPARE(window.VisiblePage(), page::kHome);
    QCOMPARE(Recorded(window, page::kHome)->commands, QList<int>{tray::kUpdate});
    trigger(tray::kOpenMainWindow);
    QVERIFY(window.isVisible());

    // Quit asks for the password, over the window, and only the right one ends the program.
    QVERIFY(StorePassword(QStringLiteral("Secret"), RegistrySettingNames()));
    QSignalSpy ended(&window, &CPylondexDlg::Ended);
    trigger(tray::kQuit);
    auto* dialog = qobject_cast<CVerifyPwdDlg*>(window.QuitPasswordDialog());
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->parentWidget(), &window);
    dialog->Password()->setText(QStringLiteral("wrong"));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kWrongPassword));
    QCOMPARE(ended.count(), 0);
    dialog->Password()->setText(QStringLiteral("Secret"));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QCOMPARE(ended.count(), 1);
    QVERIFY(!window.isVisible());
  }

  void ADrivePresentAtStartIsExaminedAtOnce() {
    const QString stick = system_->AddVolume(QStringLiteral("STICK"));
    CPylondexDlg window(Setup());
    window.Start();
    QTRY_COMPARE(examinations_->Lists(), QStringList{QString(LetterIn(window, stick))});
  }

  void AStickMountedDuringTheStartUpLookIsExamined() {
    const QString present = system_->AddVolume(QStringLiteral("PRESENT"));
    MainWindowSetup setup = Setup();
    std::atomic<int> entered{0};
    std::atomic<bool> looked{false};
    // The look at the drives present at start is slow: a stick arrives, and its examination starts,
    // before the look ends.
    setup.presentDrives = [&](platform::DriveTable& drives) {
      const QString letters = EnumerateUsbDrives(drives);
      looked = true;
      WaitUntil([&] { return entered >= 1; });
      return letters;
    };
    // Each examination reads the drive list once both have started.
    setup.examination = [&](CPylondexDlg& window) {
      ++entered;
      WaitUntil([&] { return entered >= 2; });
      examinations_->Record(window);
    };
    CPylondexDlg window(std::move(setup));
    window.Start();
    QVERIFY(WaitUntil([&] { return looked.load(); }));
    const QString arrived = system_->AddVolume(QStringLiteral("ARRIVED"));
    QTRY_COMPARE(examinations_->Lists().size(), 2);
    window.Workers().JoinAll();
    const QChar arrivedLetter = LetterIn(window, arrived);
    const QChar presentLetter = LetterIn(window, present);
    for (const QString& letters : examinations_->Lists()) {
      QVERIFY2(letters.contains(arrivedLetter) && letters.contains(presentLetter), qPrintable(letters));
    }
  }

  void AMountWatchThatCannotStartLeavesTheComputerUnprotected() {
    // A mount table whose folder is missing can be neither read nor watched.
    qputenv("PYLONDEX_MOUNTINFO", (home_->Root() + QStringLiteral("/missing/mountinfo")).toUtf8());
    MainWindowSetup setup = Setup();
    setup.examination = &RunExamination;
    CPylondexDlg window(std::move(setup));
    QLoggingCategory::setFilterRules(QStringLiteral("pylondex.background=true"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("mount table")));
    window.Start();
    QLoggingCategory::setFilterRules(QString());
    window.Workers().JoinAll();
    QVERIFY(!window.TopBar().IsProtected());
    // Nothing found later makes it look protected while no stick can be seen arriving.
    window.SetProtectionState(true);
    QVERIFY(!window.TopBar().IsProtected());
    qputenv("PYLONDEX_MOUNTINFO", system_->MountInfoPath().toUtf8());
  }

  void ArrivalsReachTheExaminationWithEveryAttachedDrive() {
    CPylondexDlg window(Setup());
    window.Start();
    window.Workers().JoinAll();  // the look at the drives present at start has found none
    const QString first = system_->AddVolume(QStringLiteral("FIRST"));
    const QString firstLetter(LetterIn(window, first));
    QTRY_COMPARE(examinations_->Lists(), QStringList{firstLetter});

    // A second stick while the first is attached: both are examined.
    const QString second = system_->AddVolume(QStringLiteral("SECOND"));
    const QString both = firstLetter + LetterIn(window, second);
    QTRY_COMPARE(examinations_->Lists(), (QStringList{firstLetter, both}));

    // Not a removable or fixed drive: nothing more.
    system_->AddVolume(QStringLiteral("DISC"), {true, true, QStringLiteral("iso9660")});
    system_->AddRawLine(QStringLiteral("300 27 0:50 / %1/net rw - nfs server:/export rw").arg(system_->Path()));
    QTest::qWait(300);
    QCOMPARE(examinations_->Lists().size(), 2);

    // A fixed volume that is not on USB (a Windows partition mounted from the file manager) is not
    // examined, nor does it enter the list; a USB hard disk that reports itself fixed is.
    const QString partition = system_->AddVolume(QStringLiteral("PART"), {false, false, QStringLiteral("ntfs3")});
    const QString usbDisk = system_->AddVolume(QStringLiteral("USBDISK"), {true, false, QStringLiteral("ext4")});
    QTRY_COMPARE(examinations_->Lists().size(), 3);
    QCOMPARE(examinations_->Lists().last(), both + LetterIn(window, usbDisk));
    QVERIFY(!window.Usb().DriveList().Copy().contains(LetterIn(window, partition)));
  }

  void TheExaminationShowsThePopupForACleanDrive() {
    MainWindowSetup setup = Setup();
    setup.examination = &RunExamination;
    system_->AddVolume(QStringLiteral("CLEAN"));
    CPylondexDlg window(std::move(setup));
    window.Popup().SetHideInterval(10s);
    window.Start();
    QTRY_VERIFY(window.Popup().isVisible() && window.Popup().MessageImage() == image::kNoThreats);
    QVERIFY(window.Popup().HideTimerRunning());
    QVERIFY(!window.isVisible());
    QVERIFY(window.TopBar().IsProtected());
  }

  void TheExaminationBringsTheWindowUpOnTheShieldPageForThreats() {
    MainWindowSetup setup = Setup();
    setup.examination = &RunExamination;
    const QString stick = system_->AddVolume(QStringLiteral("INFECTED"));
    QVERIFY(testing::WriteFile(stick + QStringLiteral("/autorun.inf"), "[autorun]\r\nopen=setup.exe\r\n"));
    QVERIFY(testing::WriteFile(stick + QStringLiteral("/setup.exe"), "MZ"));
    CPylondexDlg window(std::move(setup));
    window.Start();
    QTRY_VERIFY(window.isVisible());
    QTRY_COMPARE(window.VisiblePage(), page::kShield);
    QTRY_VERIFY(!window.TopBar().IsProtected());
    QVERIFY(!window.Popup().isVisible());
    window.Workers().JoinAll();
    QVERIFY(!window.Usb().LastResult().threats.isEmpty());
  }

  void AThreatPresentAtStartIsListedOnTheRealShieldPage() {
    // The pages are built after the tray icon; the examination at start waits for them, so the
    // shield page hears of what it found.
    MainWindowSetup setup = Setup();
    setup.examination = &RunExamination;
    setup.createPages = &CreatePages;
    setup.home.update.isDue = [] { return false; };
    const QString stick = system_->AddVolume(QStringLiteral("INFECTED"));
    QVERIFY(testing::WriteFile(stick + QStringLiteral("/autorun.inf"), "[autorun]\r\nopen=setup.exe\r\n"));
    QVERIFY(testing::WriteFile(stick + QStringLiteral("/setup.exe"), "MZ"));
    CPylondexDlg window(std::move(setup));
    // Told on this thread after the pages were (the worker's last wait for this thread may still be
    // ahead then, so it isn't joined here).
    bool finished = false;
    QObject::connect(&window.Usb(), &UsbService::ExaminationFinished, &window, [&finished] { finished = true; });
    window.Start();
    QTRY_VERIFY(finished);
    QCOMPARE(window.VisiblePage(), page::kShield);
    QVERIFY(!window.Usb().LastResult().threats.isEmpty());
    auto* shield = qobject_cast<CShieldChildDlg*>(window.Page(page::kShield));
    QVERIFY(shield);
    QCOMPARE(static_cast<qsizetype>(shield->Rows().rowCount()), window.Usb().LastResult().threats.size());
  }

  void ClosingWhileAnExaminationWaitsForTheWindowEndsCleanly_data() {
    QTest::addColumn<bool>("builtFirst");
    QTest::newRow("waiting for the page it shows") << true;
    QTest::newRow("waiting for the window to be built") << false;
  }
  void ClosingWhileAnExaminationWaitsForTheWindowEndsCleanly() {
    QFETCH(bool, builtFirst);
    MainWindowSetup setup = Setup();
    std::atomic<int> answered{-1};
    std::atomic<bool> looked{false};
    std::atomic<bool> waiting{false};
    setup.presentDrives = [&](platform::DriveTable& drives) {
      const QString letters = EnumerateUsbDrives(drives);
      looked = true;
      return letters;
    };
    setup.examination = [&](CPylondexDlg& window) {
      waiting = true;
      answered = RunOnUiThread([&window] { window.ShowPage(page::kShield); }) ? 1 : 0;
    };
    system_->AddVolume(QStringLiteral("STICK"));
    {
      CPylondexDlg window(std::move(setup));
      if (builtFirst) window.TopBar();  // as a showing before the start would have built it
      window.Start();
      // This thread takes no events: the examination waits for it to show the page, or the look
      // at the drives present waits for it to build the window before the examination starts.
      QVERIFY(WaitUntil([&] { return builtFirst ? waiting.load() : looked.load(); }));
      QThread::msleep(30);
    }  // closing lets the worker go instead of waiting for it
    QCOMPARE(answered.load(), builtFirst ? 0 : -1);
    QCOMPARE(waiting.load(), builtFirst);  // no examination without the pages that show it
  }
};

}  // namespace pylondex

Q_DECLARE_METATYPE(pylondex::MainWindowTest::TrayHost)
QTEST_MAIN(pylondex::MainWindowTest)
#include "main_window_test.moc"
