#include "app/main_window.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

#include "admin/local_changes.h"
#include "app/command_panel.h"
#include "app/examination_thread.h"
#include "app/notify_scan.h"
#include "app/top_bar.h"
#include "app/tray_icon.h"
#include "platform/drives/drive_table.h"
#include "platform/drives/mount_watch.h"
#include "platform/drives/usb_drives.h"
#include "platform/log.h"
#include "platform/processes/quit_watch.h"
#include "platform/seams.h"
#include "platform/ui/child_page.h"
#include "platform/ui/desktop_folder_opener.h"
#include "platform/ui/desktop_notification.h"
#include "platform/ui/window_activation.h"
#include "protect/folders.h"
#include "protect/settings.h"
#include "protect/ui/password_dialogs.h"
#include "res/image_ids.h"
#include "res/page_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/tray_commands.h"
#include "res/ui/images.h"
#include "res/ui/look.h"
#include "usb/usb_service.h"

namespace pylondex {

namespace {


struct NavigationEntry {
  int text;
  int image;
};
// Buttons 1000..1005 for pages 1..6.
constexpr NavigationEntry kNavigation[page::kCount] = {
    {text::kHomePage, image::kHomePage},
    {text::kShieldPage, image::kShieldPage},
    {text::kScanPage, image::kScanPage},
    {text::kDataProtectionPage, image::kDataProtectionPage},
    {text::kToolsPage, image::kToolsPage},
    {text::kQuarantinePage, image::kQuarantinePage},
};

}  // namespace

std::shared_ptr<UsbService> MakeDesktopUsbService() {
  UsbServiceSetup setup;
  setup.mountInfoPath = platform::MountInfoPath();
  setup.sysfsRoot = platform::SysfsRoot();
  // Safe open shows the drives in the desktop's own file manager, which belongs to the window's thread.
  setup.opener = &platform::OpenFolderOnDesktopFromWorker;
  setup.renameSuffix = kRenameSuffix.toString();
  return std::make_shared<UsbService>(std::move(setup));
}

MainWindowSetup::MainWindowSetup()
    : quitRequested([config = MakeProgramConfig()] { return IsQuitRequested(config); }),
      quitWatchInterval(QuitWatch::kInterval),
      helpFile(GetProgramFolder() + QStringLiteral("Pylondex.html")),
      trayAvailable(&QSystemTrayIcon::isSystemTrayAvailable),
      trayRetryInterval(TrayIcon::kRetryInterval),
      activate(&platform::ActivateWindow),
      notifyWithoutTray([](const QString& title, const QString& text) {
        // The installed program's icon and desktop entry are both named "pylondex".
        platform::SendDesktopNotification({LoadString(text::kProductName), QStringLiteral("pylondex"),
                                           QStringLiteral("pylondex"), title, text, TrayIcon::kBalloonTimeout});
      }),
      presentDrives([](platform::DriveTable& drives) { return EnumerateUsbDrives(drives); }),
      examination(&RunExamination),
      createPages(&CreatePages),
      protectedChanges(std::make_shared<LocalChanges>()) {}

CPylondexDlg::CPylondexDlg(MainWindowSetup setup, QWidget* parent)
    : QDialog(parent),
      setup_(std::move(setup)),
      handOver_(std::make_unique<UiHandOverScope>()),
      activationToken_(setup_.startupActivationToken) {
  if (!setup_.usb) setup_.usb = MakeDesktopUsbService();
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(LoadString(text::kProductName));
  setWindowIcon(ApplicationIcon());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);

  tray_ = new TrayIcon(setup_.trayAvailable, setup_.notifyWithoutTray, setup_.trayRetryInterval, this);
  connect(tray_, &TrayIcon::CommandChosen, this, &CPylondexDlg::RunTrayCommand);
  connect(tray_, &TrayIcon::Added, this, &CPylondexDlg::ShowTrayCommandsUnlessTrayIcon);
  connect(tray_, &TrayIcon::Gone, this, &CPylondexDlg::ShowTrayCommandsUnlessTrayIcon);

  ShowExaminationNews();
}

void CPylondexDlg::BuildWindow() {
  if (built_) return;
  topBar_ = new CTopChildDlg(this);
  connect(topBar_, &CTopChildDlg::ShieldPageRequested, this, [this] { ShowPage(page::kShield); });
  connect(topBar_, &CTopChildDlg::HelpRequested, this, &CPylondexDlg::OpenHelpFile);
  connect(topBar_, &CTopChildDlg::SettingsRequested, this, &CPylondexDlg::OpenPasswordSettings);

  auto* column = new QWidget(this);
  column->setObjectName(QStringLiteral("Navigation"));
  column->setAttribute(Qt::WA_StyledBackground);
  BuildNavigation(column);

  // The pages fill the lower corner beside the navigation column and below the top bar.
  stack_ = new QStackedWidget(this);
  stack_->setFixedSize(look::DialogUnits(391, 290));
  noPage_ = new QWidget(stack_);
  stack_->addWidget(noPage_);
  pages_ = setup_.createPages(*this);
  for (ChildPage* page : pages_) stack_->addWidget(page);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(column);
  body->addWidget(stack_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(topBar_);
  layout->addLayout(body);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  column->setFixedSize(look::DialogUnits(525 - 391, 290));

  built_ = true;
  ShowPage(page::kHome);

  // Made last, so it lies above the pages and its commands come last in the keyboard's order.
  commandPanel_ = new CommandPanel(this);
  connect(topBar_, &CTopChildDlg::CommandsRequested, this,
          [this] { commandPanel_->Toggle(topBar_->CommandsButton()); });
  connect(commandPanel_, &CommandPanel::CommandChosen, this, &CPylondexDlg::RunTrayCommand);

  // What was told before the window was built.
  topBar_->SetProtectionState(protectedShown_);
  if (trayCommandsPending_) ShowTrayCommandsUnlessTrayIcon();
}

bool CPylondexDlg::BuiltForWorker() { return built_ || RunOnUiThread([this] { BuildWindow(); }); }

CTopChildDlg& CPylondexDlg::TopBar() {
  BuildWindow();
  return *topBar_;
}

CommandPanel& CPylondexDlg::Commands() {
  BuildWindow();
  return *commandPanel_;
}

void CPylondexDlg::ShowExaminationNews() {
  UsbService& usb = *setup_.usb;
  connect(&usb, &UsbService::ExaminationStarted, this, [this] {
    CNotifyScan& popup = Popup();
    if (!popup.ShowScanning()) {
      popup.PlaceAboveTaskbar();
      popup.ShowScanning();
    }
  });
  connect(&usb, &UsbService::ExaminationFound, this, [this] {
    ShowMainWindow();
    ShowPage(page::kShield);
  });
  connect(&usb, &UsbService::ExaminationFinished, this, [this](bool threatsFound, bool allGone) {
    if (!threatsFound) {
      Popup().ShowNoThreats();
      SetProtectionState(true);
      return;
    }
    SetProtectionState(allGone);
    if (popup_) popup_->HidePopup();
  });
}

CPylondexDlg::~CPylondexDlg() {
  // Nothing may start a worker any more, then the workers are let go and joined: a worker waiting
  // for this window's thread is released by the closed hand-over, not waited for.
  mountWatch_.reset();
  quitWatch_.reset();
  handOver_.reset();
  // An examination waiting for the drives is not kept waiting by a scan's settle time.
  setup_.usb->Stop();
  workers_.JoinAll();
  if (tray_) tray_->Remove();
}

void CPylondexDlg::BuildNavigation(QWidget* column) {
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(look::DialogUnitsX(10), look::DialogUnitsY(20), look::DialogUnitsX(9), 0);
  layout->setSpacing(look::DialogUnitsY(15));
  navigationGroup_.setExclusive(true);
  for (int index = 1; index <= page::kCount; ++index) {
    const NavigationEntry& entry = kNavigation[index - 1];
    auto* button = new QToolButton(column);
    button->setObjectName(QStringLiteral("Navigation%1").arg(index));
    button->setProperty("navigation", true);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(26, 26));
    button->setFixedSize(look::DialogUnits(115, 25));
    button->setText(LoadString(entry.text));
    button->setIcon(LoadImage(entry.image));
    button->setCursor(Qt::PointingHandCursor);
    navigationGroup_.addButton(button, index);
    navigation_[static_cast<size_t>(index - 1)] = button;
    layout->addWidget(button);
  }
  layout->addStretch(1);
  // A click shows its page, also the one already shown. A screen reader's toggle action ticks a
  // button without a click: the tick shows the page then, and the click that follows a tick of its
  // own shows nothing more.
  connect(&navigationGroup_, &QButtonGroup::idPressed, this, [this] { pageShownByToggle_ = 0; });
  connect(&navigationGroup_, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
    if (!checked || index == visiblePage_) return;
    ShowPage(index);
    pageShownByToggle_ = index;
  });
  connect(&navigationGroup_, &QButtonGroup::idClicked, this, [this](int index) {
    if (std::exchange(pageShownByToggle_, 0) != index) ShowPage(index);
  });
}

void CPylondexDlg::Start() {
  tray_->Start();
  // Without a tray the window is the only way to the program: it comes up at once, except at
  // log-in, where a later start from the menu brings it up.
  if (!tray_->IsAdded() && !setup_.startHidden) ShowMainWindow();
  // The tray icon shows once the event loop runs; the window's contents follow it, ahead of
  // anything a click, a second start or a worker hands to this thread.
  QMetaObject::invokeMethod(this, &CPylondexDlg::BuildWindow, Qt::QueuedConnection);

  // Volumes mounted from now on are arrivals; the drives present now are examined at once.
  mountWatch_ = std::make_unique<platform::MountWatch>(setup_.usb->Drives(),
                                                      [this](quint32 mask) { OnVolumeArrival(mask); });
  watchingArrivals_ = mountWatch_->Start();
  if (!watchingArrivals_) {
    qCWarning(lcBackground) << "The mount table can't be watched: sticks that arrive from now on go unseen"
                            << setup_.usb->Drives().MountInfoPath();
    SetProtectionState(false);
  }
  // The drives present now are found, and examined, on a worker: the window's thread never waits
  // for a disk or for the drive-list lock.
  workers_.Start([this] {
    const QString present = setup_.presentDrives ? setup_.presentDrives(setup_.usb->Drives()) : QString();
    if (present.isEmpty()) return;
    // Merged, not replaced: a stick that arrived meanwhile stays in the list for its examination.
    setup_.usb->AddDrives(present);
    if (setup_.examination && BuiltForWorker()) setup_.examination(*this);
  });

  if (setup_.quitRequested) {
    quitWatch_ = std::make_unique<QuitWatch>(
        setup_.quitRequested,
        // Dropped once the window has gone: the hand-over closes before the window does.
        [this] { PostToUiThread([this] { EndProgram(); }); },
        setup_.quitWatchInterval);
    quitWatch_->Start();
  }
}

CNotifyScan& CPylondexDlg::Popup() {
  // The pop-up is a window of its own, not a child of this one.
  if (!popup_) popup_ = std::make_unique<CNotifyScan>();
  return *popup_;
}

ChildPage* CPylondexDlg::Page(int index) {
  if (index < 1 || index > page::kCount) return nullptr;
  BuildWindow();
  return pages_[static_cast<size_t>(index - 1)];
}

QToolButton* CPylondexDlg::NavigationButton(int index) {
  if (index < 1 || index > page::kCount) return nullptr;
  BuildWindow();
  return navigation_[static_cast<size_t>(index - 1)];
}

void CPylondexDlg::ShowPage(int index) {
  BuildWindow();
  topBar_->update();
  ChildPage* page = Page(index);
  if (!page) {
    // No page: every button released.
    navigationGroup_.setExclusive(false);
    for (QToolButton* button : navigation_) button->setChecked(false);
    navigationGroup_.setExclusive(true);
    stack_->setCurrentWidget(noPage_);
    visiblePage_ = 0;
    return;
  }
  {
    const QSignalBlocker quiet(navigationGroup_);  // the page is shown here, not again by the tick
    NavigationButton(index)->setChecked(true);
  }
  stack_->setCurrentWidget(page);
  visiblePage_ = index;
  page->OnShown();
}

void CPylondexDlg::CentreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  adjustSize();
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void CPylondexDlg::ShowMainWindow() {
  BuildWindow();
  ShowTrayCommandsUnlessTrayIcon();
  if (!shown_) CentreOnScreen();
  shown_ = true;
  showNormal();
  if (setup_.activate) setup_.activate(*this, std::exchange(activationToken_, QString()));
  update();
}

void CPylondexDlg::RaiseForSecondStart(const QString& activationToken) {
  // A token that brings nothing up now is stale by the next showing.
  activationToken_ = activationToken;
  if (shown_ || !HasTrayIcon()) ShowMainWindow();
  activationToken_.clear();
}

bool CPylondexDlg::HasTrayIcon() const { return tray_->IsAdded() && setup_.trayAvailable(); }

void CPylondexDlg::ShowTrayCommandsUnlessTrayIcon() {
  if (!built_) {
    trayCommandsPending_ = true;  // told once built
    return;
  }
  const bool shown = !HasTrayIcon();
  if (!shown) commandPanel_->Close();
  topBar_->ShowCommands(shown);
}

void CPylondexDlg::reject() {
  if (commandPanel_) commandPanel_->Close();
  hide();
}

void CPylondexDlg::keyPressEvent(QKeyEvent* event) {
  // Enter does nothing anywhere in the window; Esc hides it; F1 opens the help document.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_F1) {
    event->accept();
    OpenHelpFile();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CPylondexDlg::RunTrayCommand(int command) {
  switch (command) {
    case tray::kOpenMainWindow:
      ShowMainWindow();
      break;
    case tray::kSafeOpen:
      // Safe open works from the tray without bringing the window up.
      Page(page::kShield)->RunTrayCommand(command);
      break;
    case tray::kScan:
      ShowMainWindow();
      ShowPage(page::kScan);
      Page(page::kScan)->RunTrayCommand(command);
      break;
    case tray::kUpdate:
      ShowMainWindow();
      ShowPage(page::kHome);
      Page(page::kHome)->RunTrayCommand(command);
      break;
    case tray::kQuit:
      RequestQuit();
      break;
    default:
      break;
  }
}

void CPylondexDlg::RequestQuit() {
  // Only the right password ends the program; a second quit while the dialog is up brings it forward.
  RunWithPassword(quitPasswordDialog_, Changes(), isVisible() ? this : nullptr, this,
                  [this](const QString&) { EndProgram(); });
}

void CPylondexDlg::OpenPasswordSettings() {
  OpenSetPasswordDialog(settingsPasswordDialog_, Changes(), this, this);
}

void CPylondexDlg::EndProgram() {
  if (ended_) return;
  ended_ = true;
  if (quitWatch_) quitWatch_->Stop();
  // The password dialogs go too. One may be the very dialog whose OK ended the program, still in the
  // middle of its own signals: they are hidden now and deleted once those are done.
  for (QDialog* dialog : {quitPasswordDialog_.data(), settingsPasswordDialog_.data()}) {
    if (!dialog) continue;
    dialog->hide();
    dialog->deleteLater();
  }
  tray_->Remove();
  if (popup_) popup_->HidePopup();
  if (commandPanel_) commandPanel_->Close();
  hide();
  emit Ended();
}

void CPylondexDlg::SetProtectionState(bool safe) {
  protectedShown_ = safe && watchingArrivals_;
  if (topBar_) topBar_->SetProtectionState(protectedShown_);
}

bool CPylondexDlg::OpenHelpFile() {
  // Nothing opens a file that is not there; the desktop's opener would only report it later.
  const QFileInfo help(setup_.helpFile);
  if (help.isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(help.absoluteFilePath()))) return true;
  OpenMessage(isVisible() ? this : nullptr, LoadString(text::kHelpMissing));
  return false;
}

void CPylondexDlg::OnVolumeArrival(quint32 unitMask) {
  if (setup_.usb->AddArrival(unitMask).isEmpty()) return;
  StartExamination();
}

void CPylondexDlg::StartExamination() {
  if (!setup_.examination) return;
  workers_.Start([this] {
    if (BuiltForWorker()) setup_.examination(*this);
  });
}

}  // namespace pylondex
