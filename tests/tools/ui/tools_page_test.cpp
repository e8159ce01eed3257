// The tools page and its windows over a temporary home: each window made once and shown on demand,
// the repair's rows and messages, the start-up list's refresh and disabling, the column widths and
// the accessible names.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "admin/local_changes.h"
#include "platform/drives/drive_table.h"
#include "platform/drives/usb_drives.h"
#include "platform/processes/worker_threads.h"
#include "platform/registry/registry.h"
#include "platform/ui/my_button.h"
#include "platform/ui/ui_thread.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_home.h"
#include "tests/support/ui_test_helpers.h"
#include "tools/ui/autostart_dialog.h"
#include "tools/ui/repair_dialog.h"
#include "tools/ui/result_list.h"
#include "tools/ui/tools_page.h"

namespace pylondex {

namespace {

using platform::Hive;
using platform::RegistryKey;

// The registry paths the tests write and check: kRun holds the start-up values the autostart
// window lists, while kExplorer and kShowAll are keys the repair works on.
const QString kRun = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kExplorer = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer");
const QString kShowAll =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\Hidden\\SHOWALL");

// The key is created before the write so that the value has somewhere to go; false if either step
// fails.
bool WriteRunValue(Hive hive, const QString& name, const QString& command) {
  RegistryKey key(hive);
  return key.Create(kRun) && key.WriteText(name, command);
}

// True only if the Run key opens and the named value can be read as text; the text itself is not
// looked at.
bool HasRunValue(Hive hive, const QString& name) {
  RegistryKey key(hive);
  QString text;
  return key.Open(kRun) && key.ReadText(name, text);
}

QStringList Column(const ResultList& list, int column) {
  QStringList cells;
  for (int row = 0; row < list.RowCount(); ++row) cells << list.Cell(row, column);
  return cells;
}

// The first row whose first cell contains name, found by substring because the cell holds more
// than the bare name; -1 if no row matches.
int RowOf(const ResultList& list, const QString& name) {
  for (int row = 0; row < list.RowCount(); ++row)
    if (list.Cell(row, 0).contains(name)) return row;
  return -1;
}

}  // namespace

// Builds a shown tools page for each test slot over a temporary home, with real worker threads and
// registry, no drives, and a clean-window factory that only counts its calls.
class ToolsPageTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    home_ = std::make_unique<testing::TempHome>();
    environment_ = std::make_unique<testing::ScopedEnvironment>();
    // System-wide autostart entries are then read from the xdg folder of the temporary home.
    environment_->Set("XDG_CONFIG_DIRS", home_->Root() + QStringLiteral("/xdg"));
    scope_ = std::make_unique<UiHandOverScope>();
    cleanWindowsMade_ = 0;
    // The factory makes a plain QDialog and counts each call, so tests can check the page asks for
    // its clean window only once.
    page_ = std::make_unique<CToolsChildDlg>(
        PageServices{workers_, [](bool) {}, changes_, drives_},
        [this](QWidget* parent) {
          ++cleanWindowsMade_;
          auto* window = new QDialog(parent);
          window->setObjectName(QStringLiteral("CleanWindow"));
          return window;
        },
        nullptr);
    // Shown so that its buttons can be clicked and its windows can come up.
    page_->resize(700, 500);
    page_->show();
  }

  void cleanup() {
    // A message box still open is answered with Cancel, so that nothing waits on it when the
    // worker threads are joined.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(widget)) box->done(QMessageBox::Cancel);
    // Workers are joined before the page is destroyed, so none is still running once the page is
    // gone.
    workers_.JoinAll();
    page_.reset();
    scope_.reset();
    environment_.reset();
    home_.reset();
  }

  void eachButtonShowsItsOneWindow() {
    // Counts the top-level dialogs, to show that clicking the buttons makes no new windows.
    const auto dialogs = [] {
      int count = 0;
      for (QWidget* widget : QApplication::topLevelWidgets()) count += qobject_cast<QDialog*>(widget) ? 1 : 0;
      return count;
    };
    const int before = dialogs();
    // The clean window already exists after the page's construction, before any button is clicked.
    QCOMPARE(cleanWindowsMade_, 1);
    for (QDialog* window : {page_->CleanWindow(), static_cast<QDialog*>(page_->RepairWindow()),
                            static_cast<QDialog*>(page_->AutostartWindow())})
      QVERIFY(!window->isVisible());

    const struct {
      CMyButton* button;
      QDialog* window;
    } tools[] = {{page_->CleanButton(), page_->CleanWindow()},
                 {page_->RepairButton(), page_->RepairWindow()},
                 {page_->AutostartButton(), page_->AutostartWindow()}};
    // Per tool: a click shows the window, reject() hides it, and two more clicks leave it shown,
    // so a click on a shown window neither hides it nor makes another.
    for (const auto& tool : tools) {
      tool.button->click();
      QVERIFY(tool.window->isVisible());
      tool.window->reject();  // Esc and the close box hide it
      QVERIFY(!tool.window->isVisible());
      tool.button->click();
      tool.button->click();
      QVERIFY(tool.window->isVisible());
    }
    // Same count of dialogs and a single factory call: each window was made once and reused.
    QCOMPARE(dialogs(), before);
    QCOMPARE(cleanWindowsMade_, 1);
  }

  void theStartupListIsCurrentEachTimeItsWindowIsShown() {
    QVERIFY(WriteRunValue(Hive::CurrentUser, QStringLiteral("first"), QStringLiteral("/usr/bin/first")));
    page_->AutostartButton()->click();
    ResultList& list = *page_->AutostartWindow()->List();
    QCOMPARE(list.RowCount(), 1);
    // Column 1 holds the command and column 2 the key it is stored under, both wrapped by
    // IsolateLtr.
    QCOMPARE(list.Cell(0, 1), IsolateLtr(QStringLiteral("/usr/bin/first")));
    QCOMPARE(list.Cell(0, 2), IsolateLtr(QStringLiteral("HKEY_CURRENT_USER\\") + kRun));

    QVERIFY(WriteRunValue(Hive::LocalMachine, QStringLiteral("second"), QStringLiteral("/usr/bin/second")));
    // Writing the value alone doesn't change the list; the next click on the button refreshes it.
    QCOMPARE(list.RowCount(), 1);  // the list shows the last refresh
    page_->AutostartButton()->click();
    QCOMPARE(list.RowCount(), 2);
    QVERIFY(list.Cell(0, 0).contains(QStringLiteral("second")));  // the machine's Run key comes first
  }

  void theRepairIsRefusedOnOtherSystemVersions() {
    // Stored in PYLONDEX_WINVER as "6.1", a version on which the repair is expected to be refused.
    SetVersion(6, 1);
    page_->RepairButton()->click();
    CToolsRepairDlg& repair = *page_->RepairWindow();
    repair.StartButton()->click();
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kRepairNotNeeded));
    QCOMPARE(repair.List()->RowCount(), 0);
    QVERIFY(repair.StartButton()->isEnabled());
    // No Explorer policy key was created, so the refused repair wrote nothing.
    QVERIFY(!RegistryKey(Hive::CurrentUser).Open(kExplorer));
  }

  void aRepairListsItsRowsAndASecondRunListsThemAgain() {
    // The user's Explorer policy key with NoRun set to 1 and the machine's ShowAll key are made,
    // then the key is closed.
    SetVersion(5, 1);
    RegistryKey key(Hive::CurrentUser);
    QVERIFY(key.Create(kExplorer));
    QVERIFY(key.WriteDword(QStringLiteral("NoRun"), 1));
    QVERIFY(RegistryKey(Hive::LocalMachine).Create(kShowAll));
    key.Close();

    page_->RepairButton()->click();
    CToolsRepairDlg& repair = *page_->RepairWindow();
    // Two runs with the same 24 rows show that each run clears the list before adding its own
    // rows.
    for (int run = 0; run < 2; ++run) {
      repair.StartButton()->click();
      QVERIFY(!repair.StartButton()->isEnabled());
      // The answer to the done message comes first; the button is enabled only once the worker has
      // finished, so it is waited for.
      QCOMPARE(testing::AnswerMessageBox(QMessageBox::Ok, 10000), LoadString(text::kRepairDone));
      QVERIFY(QTest::qWaitFor([&] { return repair.StartButton()->isEnabled(); }, 5000));
      // Every listed key: 19 rows of the Explorer policies, one of each other step (the user's
      // System policy key doesn't exist, so it has none).
      QCOMPARE(repair.List()->RowCount(), 24);
      QCOMPARE(Column(*repair.List(), 1), QStringList(QList<QString>(24, LoadString(text::kRepairRestored))));
      QCOMPARE(repair.List()->Cell(0, 0), IsolateLtr(QStringLiteral("HKEY_CURRENT_USER\\") + kExplorer));
      // Row 19 is the first after the 19 Explorer policy rows in rows 0 to 18.
      QCOMPARE(repair.List()->Cell(19, 0), IsolateLtr(QStringLiteral("HKEY_LOCAL_MACHINE\\") + kShowAll));
    }
    quint32 value = 0;
    QVERIFY(RegistryKey(Hive::CurrentUser).Open(kExplorer));
    RegistryKey check(Hive::CurrentUser);
    QVERIFY(check.Open(kExplorer));
    // After the repair, NoRun is gone and NoDriveTypeAutoRun is present with the value 0x9F.
    QVERIFY(!check.ReadDword(QStringLiteral("NoRun"), value));
    QVERIFY(check.ReadDword(QStringLiteral("NoDriveTypeAutoRun"), value));
    QCOMPARE(value, 0x9Fu);
  }

  void aRepairWithoutTheUserPolicyKeyStopsAtOnce() {
    SetVersion(5, 1);
    page_->RepairButton()->click();
    CToolsRepairDlg& repair = *page_->RepairWindow();
    // A leftover row, to show that the list is cleared even by a run that fails at once.
    repair.List()->AppendRow({QStringLiteral("an earlier run"), QString()});
    repair.StartButton()->click();
    QMessageBox* box = testing::WaitForMessageBox(10000);
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), LoadString(text::kRepairTitle));
    // The loaded text has "\r\n" line breaks while the box shows "\n", so they are replaced before
    // the compare.
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kRegistryAccessFailed).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QVERIFY(QTest::qWaitFor([&] { return repair.StartButton()->isEnabled(); }, 5000));
    QCOMPARE(repair.List()->RowCount(), 0);
  }

  // The list is empty when first shown; the value is written only afterwards, so only a refresh
  // can show it.
  void disablingWithNothingSelectedOnlyRefreshes() {
    page_->AutostartButton()->click();
    CToolsAutostartDlg& window = *page_->AutostartWindow();
    QCOMPARE(window.List()->RowCount(), 0);
    QVERIFY(WriteRunValue(Hive::CurrentUser, QStringLiteral("late"), QStringLiteral("late.exe")));
    window.DisableButton()->click();
    QCOMPARE(window.List()->RowCount(), 1);
    // No question comes within 200 ms, and the value is still there.
    QVERIFY(!testing::WaitForMessageBox(200));
    QVERIFY(HasRunValue(Hive::CurrentUser, QStringLiteral("late")));
  }

  void disablingAsksFirstAndCancelChangesNothing() {
    QVERIFY(WriteRunValue(Hive::CurrentUser, QStringLiteral("keep"), QStringLiteral("keep.exe")));
    QVERIFY(WriteRunValue(Hive::CurrentUser, QStringLiteral("drop"), QStringLiteral("drop.exe")));
    page_->AutostartButton()->click();
    CToolsAutostartDlg& window = *page_->AutostartWindow();
    QCOMPARE(window.List()->RowCount(), 2);
    // The row is found by name, since the order of two values under one key isn't assumed.
    window.List()->SelectRow(RowOf(*window.List(), QStringLiteral("drop")));

    window.DisableButton()->click();
    // Cancel keeps the value and both rows; the second try with OK removes the selected value
    // only.
    QCOMPARE(testing::AnswerMessageBox(QMessageBox::Cancel), LoadString(text::kStartupDisableQuestion));
    QVERIFY(HasRunValue(Hive::CurrentUser, QStringLiteral("drop")));
    QCOMPARE(window.List()->RowCount(), 2);

    window.DisableButton()->click();
    QCOMPARE(testing::AnswerMessageBox(QMessageBox::Ok), LoadString(text::kStartupDisableQuestion));
    QVERIFY(!HasRunValue(Hive::CurrentUser, QStringLiteral("drop")));
    QVERIFY(HasRunValue(Hive::CurrentUser, QStringLiteral("keep")));
    QCOMPARE(window.List()->RowCount(), 1);
    QVERIFY(window.List()->Cell(0, 0).contains(QStringLiteral("keep")));
  }

  void aMachineEntryWithoutTheRightToWriteShowsTheRightsMessage() {
    QVERIFY(WriteRunValue(Hive::LocalMachine, QStringLiteral("machine"), QStringLiteral("m.exe")));
    page_->AutostartButton()->click();
    CToolsAutostartDlg& window = *page_->AutostartWindow();
    QCOMPARE(window.List()->RowCount(), 1);
    // From here on the machine hive can't be opened for writing: its folder lies below a file.
    QFile blocker(home_->Root() + QStringLiteral("/blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    environment_->Set("PYLONDEX_MACHINE_HIVE_DIR", blocker.fileName() + QStringLiteral("/machine"));
    window.List()->SelectRow(0);
    window.DisableButton()->click();
    QCOMPARE(testing::AnswerMessageBox(QMessageBox::Ok), LoadString(text::kStartupDisableQuestion));
    QMessageBox* box = testing::WaitForMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), LoadString(text::kStartupListTitle));
    QCOMPARE(testing::AnswerMessageBox(), LoadString(text::kNoAdminRights).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The variable is set back to the real machine hive folder before checking that the value was
    // kept.
    QCOMPARE(window.List()->RowCount(), 1);  // not refreshed
    environment_->Set("PYLONDEX_MACHINE_HIVE_DIR", home_->MachineHiveDir());
    QVERIFY(HasRunValue(Hive::LocalMachine, QStringLiteral("machine")));
  }

  void anAutostartEntryIsDisabledForThisUserOnly() {
    // Lies in the system autostart folder through XDG_CONFIG_DIRS set in init(); its first cell is
    // expected to show the Name[ar] text.
    const QString system = home_->Root() + QStringLiteral("/xdg/autostart/tray.desktop");
    QVERIFY(QDir().mkpath(QFileInfo(system).path()));
    QFile file(system);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Tray\nName[ar]=الصينية\nExec=/usr/bin/tray\n");
    file.close();
    page_->AutostartButton()->click();
    CToolsAutostartDlg& window = *page_->AutostartWindow();
    QCOMPARE(window.List()->RowCount(), 1);
    QVERIFY(window.List()->Cell(0, 0).contains(QStringLiteral("الصينية")));
    QCOMPARE(window.List()->Cell(0, 2), IsolateLtr(system));
    window.List()->SelectRow(0);
    window.DisableButton()->click();
    QCOMPARE(testing::AnswerMessageBox(QMessageBox::Ok), LoadString(text::kStartupDisableQuestion));
    // Disabling writes a copy of the entry into the user's autostart folder and leaves the system
    // file alone; the row then disappears.
    QCOMPARE(window.List()->RowCount(), 0);
    QVERIFY(QFileInfo::exists(home_->ConfigHome() + QStringLiteral("/autostart/tray.desktop")));
    QVERIFY(QFileInfo::exists(system));
  }

  void columnsTakeTheirShareOfTheWidth() {
    page_->RepairButton()->click();
    page_->AutostartButton()->click();
    for (QDialog* window : {static_cast<QDialog*>(page_->RepairWindow()), static_cast<QDialog*>(page_->AutostartWindow())}) {
      // 803 is not a multiple of 5, so the rounding of the shares counts; processEvents lets the
      // new sizes reach the lists.
      window->resize(803, 400);
      QApplication::processEvents();
    }
    const ResultList& repair = *page_->RepairWindow()->List();
    const int width = repair.viewport()->width();
    QVERIFY(width > 0);
    // The repair list splits 4/5 and the rest; the start-up list gives a fifth to each outer
    // column and the rest to the middle, e.g. 800 pixels gives 160, 480 and 160.
    QCOMPARE(repair.columnWidth(0), width * 4 / 5);
    QCOMPARE(repair.columnWidth(1), width - width * 4 / 5);
    const ResultList& startup = *page_->AutostartWindow()->List();
    const int side = startup.viewport()->width() / 5;
    QCOMPARE(startup.columnWidth(0), side);
    QCOMPARE(startup.columnWidth(1), startup.viewport()->width() - 2 * side);
    QCOMPARE(startup.columnWidth(2), side);
    QVERIFY(repair.showGrid() && startup.showGrid());
    QCOMPARE(startup.selectionBehavior(), QAbstractItemView::SelectRows);
  }

  void everyControlHasAnAccessibleName() {
    for (QWidget* top : {static_cast<QWidget*>(page_.get()), static_cast<QWidget*>(page_->RepairWindow()),
                         static_cast<QWidget*>(page_->AutostartWindow())}) {
      // Each window needs an accessible name of its own; the page is the one top widget exempt.
      QVERIFY(top == page_.get() || !top->accessibleName().isEmpty());
      for (QWidget* control : top->findChildren<QWidget*>()) {
        const bool reachable = qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractItemView*>(control);
        // Only buttons and item views that belong to this window and are visible in it are
        // checked; controls of other windows get their own pass.
        if (!reachable || control->window() != top || !control->isVisibleTo(top)) continue;
        QVERIFY2(!control->accessibleName().trimmed().isEmpty(),
                 qPrintable(control->objectName() + QLatin1Char(' ') + control->metaObject()->className()));
      }
    }
  }

 private:
  // The system's version as the program reads it, for the rest of the test.
  void SetVersion(int major, int minor) {
    // Written as "major.minor", so 5 and 1 give "5.1".
    environment_->Set("PYLONDEX_WINVER", QStringLiteral("%1.%2").arg(major).arg(minor));
  }
  WorkerThreads workers_;
  LocalChanges changes_;
  // The page looks at no drive: a table of no mount table at all.
  platform::DriveTable driveTable_{QString(), QString()};
  // Declared after driveTable_ so that the table is constructed before this list, which takes it,
  // and destroyed after it.
  UsbDriveList drives_{driveTable_};
  std::unique_ptr<testing::TempHome> home_;
  std::unique_ptr<testing::ScopedEnvironment> environment_;
  std::unique_ptr<UiHandOverScope> scope_;
  std::unique_ptr<CToolsChildDlg> page_;
  // Calls of the clean-window factory, set back to zero in init().
  int cleanWindowsMade_ = 0;
};

}  // namespace pylondex

// QTEST_MAIN makes the QApplication and runs each private slot as a test, with init() and
// cleanup() around it.
QTEST_MAIN(pylondex::ToolsPageTest)
#include "tools_page_test.moc"
