// The whole window by keyboard alone, with its real pages and no tray: every control of every page,
// of the top bar and of the window's commands is reached with Tab (or has a shortcut), and so is
// every control of each dialog a command opens with Space, which closes again with Esc.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

#include "app/command_panel.h"
#include "app/main_window.h"
#include "app/top_bar.h"
#include "platform/drives/usb_drives.h"
#include "platform/ui/child_page.h"
#include "res/page_ids.h"
#include "res/ui/look.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/temp_home.h"

namespace pylondex {

namespace {

// QObject::isSignalConnected, reached through a class of its own that makes it public.
struct SignalPeek : QObject {
  using QObject::isSignalConnected;
};

// A button is a command when pressing it does something: a box, one of a group, or a button whose
// click is listened to. A page's heading and the version line are drawn as buttons, and are none.
bool IsCommand(const QAbstractButton& button) {
  if (button.isCheckable() || button.group()) return true;
  bool (QObject::*connected)(const QMetaMethod&) const = &SignalPeek::isSignalConnected;
  return (button.*connected)(QMetaMethod::fromSignal(&QAbstractButton::clicked)) ||
         (button.*connected)(QMetaMethod::fromSignal(&QAbstractButton::pressed)) ||
         (button.*connected)(QMetaMethod::fromSignal(&QAbstractButton::released));
}

// The controls a user acts on that show in `root` now: buttons, boxes, lists and fields. A table's
// header is reached through its table.
QList<QWidget*> ShownControls(QWidget* root, QWidget* window) {
  QList<QWidget*> controls;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(window) || !widget->isEnabled() || qobject_cast<QHeaderView*>(widget)) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      if (IsCommand(*button)) controls.append(widget);
    } else if (qobject_cast<QAbstractItemView*>(widget) || qobject_cast<QLineEdit*>(widget) ||
               qobject_cast<QComboBox*>(widget)) {
      controls.append(widget);
    }
  }
  return controls;
}

// Where Tab takes the focus in `window`, from its focused control once round (bounded). The
// window's own focus is followed, so that it needs not be the active one.
QSet<QWidget*> TabRound(QWidget* window) {
  QSet<QWidget*> reached;
  QWidget* first = window->focusWidget();
  QWidget* focused = first;
  for (int step = 0; focused && step < 200; ++step) {
    reached.insert(focused);
    QTest::keyClick(focused, Qt::Key_Tab);
    focused = window->focusWidget();
    if (focused == first) break;  // once round
  }
  return reached;
}

// An exclusive group of buttons (the navigation column) is one stop of Tab: the arrow keys go from
// the button Tab reached to the others. Adds where they go to `reached`.
void ArrowsThroughGroups(QWidget* window, QSet<QWidget*>& reached) {
  const QSet<QWidget*> tabbed = reached;
  for (QWidget* widget : tabbed) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button || !button->group() || !button->group()->exclusive()) continue;
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
      button->setFocus(Qt::TabFocusReason);
      for (int step = 0; step < button->group()->buttons().size(); ++step) {
        QTest::keyClick(window->focusWidget(), key);
        reached.insert(window->focusWidget());
      }
    }
  }
}

// What the user gets to by keyboard: Tab, or a shortcut of its own.
bool ReachedByKeyboard(QWidget* control, const QSet<QWidget*>& tabbed) {
  if (tabbed.contains(control)) return true;
  auto* button = qobject_cast<QAbstractButton*>(control);
  return button && !button->shortcut().isEmpty();
}

QString Describe(const QWidget* widget) {
  const QString name = widget->accessibleName().isEmpty() ? widget->property("text").toString() : widget->accessibleName();
  return QStringLiteral("%1 %2 '%3'").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), name);
}

// The top-level dialog that shows now and is not the main window, or null.
QDialog* OpenDialog(const QWidget* window) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog && dialog != window && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

}  // namespace

class KeyboardReachTest : public QObject {
  Q_OBJECT

  MainWindowSetup Setup() {
    MainWindowSetup setup;
    setup.trayAvailable = [] { return false; };
    setup.notifyWithoutTray = [](const QString&, const QString&) {};
    setup.quitRequested = [] { return false; };
    setup.helpFile = home_->Home() + QStringLiteral("/Pylondex.html");
    setup.examination = [](CPylondexDlg&) {};
    setup.activate = [](QWidget& window, const QString&) { window.activateWindow(); };
    return setup;
  }

  std::unique_ptr<testing::TempHome> home_;
  std::unique_ptr<testing::FixtureSystem> system_;

 private slots:
  void initTestCase() { look::ApplyLook(*qApp); }
  void init() {
    home_ = std::make_unique<testing::TempHome>();
    system_ = std::make_unique<testing::FixtureSystem>();
  }
  void cleanup() {
    system_.reset();
    home_.reset();
  }

  // Page by page, with the window's commands open too: Tab goes round every control that shows.
  void EveryControlIsReachedByKeyboard_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("commandsOpen");
    for (int page = 1; page <= page::kCount; ++page) {
      QTest::addRow("page %d", page) << page << false;
    }
    QTest::newRow("the window's commands") << int(page::kHome) << true;
  }
  void EveryControlIsReachedByKeyboard() {
    QFETCH(int, page);
    QFETCH(bool, commandsOpen);
    CPylondexDlg window(Setup());
    window.Start();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.ShowPage(page);
    QWidget* root = &window;
    if (commandsOpen) {
      window.Commands().Open(window.TopBar().CommandsButton());
      root = &window.Commands();
    } else {
      window.NavigationButton(page)->setFocus(Qt::TabFocusReason);
    }
    const QList<QWidget*> controls = ShownControls(root, &window);
    QVERIFY(!controls.isEmpty());
    QSet<QWidget*> tabbed = TabRound(&window);
    ArrowsThroughGroups(&window, tabbed);
    QStringList missed;
    for (QWidget* control : controls) {
      if (!ReachedByKeyboard(control, tabbed)) missed.append(Describe(control));
    }
    QVERIFY2(missed.isEmpty(), qPrintable(QStringLiteral("Not reached by keyboard: ") + missed.join(QStringLiteral("; "))));
  }

  // Each command that opens a dialog, pressed with Space: Tab reaches every control of the dialog, and
  // Esc closes it, leaving the window up.
  void EachDialogByKeyboard_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("opener");  // the command's object name; empty: the top bar's settings
    QTest::newRow("the vaccination dialog") << int(page::kScan) << QStringLiteral("VaccinationButton");
    QTest::newRow("the disk clean") << int(page::kTools) << QStringLiteral("CleanButton");
    QTest::newRow("the system repair") << int(page::kTools) << QStringLiteral("RepairButton");
    QTest::newRow("the start-up list") << int(page::kTools) << QStringLiteral("AutostartButton");
    QTest::newRow("the password settings") << int(page::kHome) << QString();
  }
  void EachDialogByKeyboard() {
    QFETCH(int, page);
    QFETCH(QString, opener);
    // A start-up entry of the user's: the start-up list has rows for Tab to go past.
    QVERIFY(QDir().mkpath(home_->ConfigHome() + QStringLiteral("/autostart")));
    QFile entry(home_->ConfigHome() + QStringLiteral("/autostart/keyboard.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Keyboard\nExec=true\n");
    entry.close();
    CPylondexDlg window(Setup());
    window.Start();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.ShowPage(page);
    QWidget* command = opener.isEmpty() ? static_cast<QWidget*>(window.TopBar().SettingsButton())
                                        : window.Page(page)->findChild<QWidget*>(opener);
    QVERIFY(command);
    command->setFocus(Qt::TabFocusReason);
    QTest::keyClick(command, Qt::Key_Space);
    QPointer<QDialog> dialog;
    QTRY_VERIFY((dialog = OpenDialog(&window)));

    // Tab goes round every control of the dialog.
    if (!dialog->focusWidget()) QTest::keyClick(dialog.data(), Qt::Key_Tab);
    QVERIFY(dialog->focusWidget());
    const QList<QWidget*> controls = ShownControls(dialog, dialog);
    QVERIFY(!controls.isEmpty());
    QSet<QWidget*> tabbed = TabRound(dialog);
    ArrowsThroughGroups(dialog, tabbed);
    QStringList missed;
    for (QWidget* control : controls) {
      if (!ReachedByKeyboard(control, tabbed)) missed.append(Describe(control));
    }
    QVERIFY2(missed.isEmpty(), qPrintable(QStringLiteral("Not reached by keyboard: ") + missed.join(QStringLiteral("; "))));

    // Esc where the dialog's keys go: its focused control, which hands it on to the dialog.
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog.data(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QVERIFY(window.isVisible());
  }
};

}  // namespace pylondex

QTEST_MAIN(pylondex::KeyboardReachTest)
#include "keyboard_reach_test.moc"
