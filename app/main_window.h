#pragma once
// The main window: the top bar, six pages chosen by the navigation column, the pop-up, the tray
// icon and menu, and every outside event (a volume arriving, a tray click, a request to quit). It
// starts hidden in the tray until the user or a finding brings it up; on a desktop without a tray
// it comes up at start (unless started hidden, as at log-in), and its top bar offers the tray
// menu's commands.
#include <QButtonGroup>
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "app/home_page.h"
#include "app/page_set.h"
#include "detect/autorun.h"
#include "platform/processes/worker_threads.h"
#include "platform/ui/ui_thread.h"
#include "protect/protected_changes.h"
#include "res/page_ids.h"

class QStackedWidget;
class QToolButton;

namespace pylondex {

namespace platform {
class DriveTable;
class MountWatch;
}
class CNotifyScan;
class CommandPanel;
class CTopChildDlg;
class QuitWatch;
class TrayIcon;
class UsbService;

// The USB service of the desktop program: the system's mount table and sysfs tree (as the seams
// name them), the desktop's folder opener and the rename suffix of autorun files.
std::shared_ptr<UsbService> MakeDesktopUsbService();

// What the main window is given, so tests can point it at fixtures.
struct MainWindowSetup {
  MainWindowSetup();

  // Whether another program asked this one to end (config.ini in the program folder, key "quit").
  std::function<bool()> quitRequested;
  // How often the quit request is looked at.
  std::chrono::milliseconds quitWatchInterval;
  // The help document, opened with the desktop's viewer.
  QString helpFile;
  // Whether the desktop has a tray now, and how often to try again while it has none.
  std::function<bool()> trayAvailable;
  std::chrono::milliseconds trayRetryInterval;
  // A start at log-in: the window stays hidden also without a tray, until a start from the menu
  // or a finding brings it up.
  bool startHidden = false;
  // The startup id the desktop gave this start, for the window's first showing.
  QString startupActivationToken;
  // Raises a shown window and asks for the focus with a startup id (platform/ui/window_activation.h).
  std::function<void(QWidget& window, const QString& activationToken)> activate;
  // Shows the tray balloon's title and text when the desktop has no tray at start.
  std::function<void(const QString& title, const QString& text)> notifyWithoutTray;
  // The letters of the USB drives present now, looked at once at start-up.
  std::function<QString(platform::DriveTable&)> presentDrives;
  // The body of the examination thread, started at start-up when USB drives are present and on
  // every volume arrival.
  std::function<void(class CPylondexDlg&)> examination;
  // The six pages.
  std::function<PageArray(class CPylondexDlg&)> createPages;
  // The home page's update program and links.
  HomePageSetup home;
  // Who makes the protected changes: the privileged helper, or this process in tests.
  std::shared_ptr<ProtectedChanges> protectedChanges;
  // The work on USB drives, made by the application; none: the window makes the desktop's own.
  std::shared_ptr<UsbService> usb;
};

class CPylondexDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CPylondexDlg(MainWindowSetup setup = MainWindowSetup(), QWidget* parent = nullptr);
  ~CPylondexDlg() override;

  // The rest of the window's initialisation: the tray icon, the drives present now (examined at
  // once), the quit watch and the volume-arrival watch. The window's contents are built once the
  // event loop runs, right after the tray icon has been asked for (or at once when it comes up).
  void Start();

  // Makes page `index` (1..6) the visible one, with its navigation button pressed; any other
  // index hides every page.
  void ShowPage(int index);
  // 0 while no page is visible (also before the window's contents are built).
  int VisiblePage() const { return visiblePage_; }
  // Brings the window up (restored, in front) and remembers that it has been shown.
  void ShowMainWindow();
  // A later start of the program asked this one to come forward: a window that has been shown
  // before comes back, and so does any window while there is no tray icon to reach it by; a window
  // that never was shown stays in the tray. The later start's startup id lets a Wayland compositor
  // give the window the focus.
  void RaiseForSecondStart(const QString& activationToken = QString());
  bool WasShown() const { return shown_; }

  // The tray menu's commands (res/tray_commands.h).
  void RunTrayCommand(int command);
  // The quit command: asks for the password when one is set, then ends the program.
  void RequestQuit();
  // The open password dialogs of the quit and of the password settings, or null.
  QDialog* QuitPasswordDialog() const { return quitPasswordDialog_; }
  QDialog* SettingsPasswordDialog() const { return settingsPasswordDialog_; }
  // Ends the program: the tray icon goes, the window closes, Ended() follows.
  void EndProgram();
  // Opens the help document; false (after saying so in a message) when it can't be opened.
  bool OpenHelpFile();

  // A volume arrival with its unit mask; from any thread. Merges the letters of its USB drives
  // (removable, or fixed on the USB bus) into the service's drive list and starts an examination.
  void OnVolumeArrival(quint32 unitMask);
  void StartExamination();

  // The top bar's protection state: safe only while no threat is left and new sticks can be seen
  // arriving. From the window's thread.
  void SetProtectionState(bool safe);

  // The window's contents are built first when they aren't yet.
  CTopChildDlg& TopBar();
  // The tray menu's commands in the window, opened from the top bar while there is no tray icon.
  CommandPanel& Commands();
  // Made when first wanted (on the window's thread), not at start-up.
  CNotifyScan& Popup();
  TrayIcon& Tray() { return *tray_; }
  // Page `index` (1..6), or null.
  ChildPage* Page(int index);
  QToolButton* NavigationButton(int index);
  WorkerThreads& Workers() { return workers_; }
  ProtectedChanges& Changes() { return *setup_.protectedChanges; }
  UsbService& Usb() { return *setup_.usb; }
  const MainWindowSetup& Setup() const { return setup_; }

 signals:
  // The program is to end.
  void Ended();

 protected:
  void reject() override;  // Esc and the close box hide the window
  void accept() override {}
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Shows what the service's examination tells.
  void ShowExaminationNews();
  void BuildNavigation(QWidget* column);
  // The window's contents: the top bar, the navigation column, the pages with the home page shown,
  // then the window's commands, in the keyboard's order. Once; whatever shows the window or reaches
  // into it builds them first.
  void BuildWindow();
  // From a worker: the pages listen to the examination's news, so they are built before it tells
  // any. False when the window is closing.
  bool BuiltForWorker();
  // The tray icon is there and its host still is; either can go without a word.
  bool HasTrayIcon() const;
  void ShowTrayCommandsUnlessTrayIcon();
  void OpenPasswordSettings();
  void CentreOnScreen();

  MainWindowSetup setup_;
  std::unique_ptr<UiHandOverScope> handOver_;
  CTopChildDlg* topBar_ = nullptr;
  CommandPanel* commandPanel_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* noPage_ = nullptr;
  PageArray pages_{};
  std::atomic<bool> built_{false};
  std::array<QToolButton*, page::kCount> navigation_{};
  QButtonGroup navigationGroup_;
  std::unique_ptr<CNotifyScan> popup_;
  TrayIcon* tray_ = nullptr;
  std::unique_ptr<QuitWatch> quitWatch_;
  std::unique_ptr<platform::MountWatch> mountWatch_;
  WorkerThreads workers_;
  // Each caller has a dialog of its own, so neither request is lost or taken for the other.
  QPointer<QDialog> quitPasswordDialog_;
  QPointer<QDialog> settingsPasswordDialog_;
  bool watchingArrivals_ = false;
  // What the top bar shows, told also before it is built.
  bool protectedShown_ = true;
  bool trayCommandsPending_ = false;
  int visiblePage_ = 0;
  int pageShownByToggle_ = 0;  // the page a navigation button's tick showed, until its click
  bool shown_ = false;
  bool ended_ = false;
  QString activationToken_;  // for the next showing, used once
};

}  // namespace pylondex
