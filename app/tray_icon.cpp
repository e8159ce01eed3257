#include "app/tray_icon.h"

#include <QGuiApplication>

#include "res/strings.h"
#include "res/text_ids.h"
#include "res/tray_commands.h"
#include "res/ui/images.h"

namespace pylondex {

namespace {
constexpr int kBalloonTimeoutMs = 15000;

struct MenuEntry {
  int command;  // 0: a separator
  int text;
};
// The menu's order; the first entry is the default one.
constexpr MenuEntry kMenu[] = {
    {tray::kOpenMainWindow, text::kOpenMainWindow}, {0, 0},
    {tray::kSafeOpen, text::kSafeOpenDrives},       {tray::kScan, text::kScanDrives}, {0, 0},
    {tray::kUpdate, text::kUpdate},                 {0, 0},
    {tray::kQuit, text::kQuit},
};
}  // namespace

TrayIcon::TrayIcon(std::function<bool()> trayAvailable, std::chrono::milliseconds retryInterval, QObject* parent)
    : QObject(parent), trayAvailable_(std::move(trayAvailable)) {
  icon_.setIcon(ApplicationIcon());
  for (const MenuEntry& entry : kMenu) {
    if (entry.command == 0) {
      menu_.addSeparator();
      continue;
    }
    QAction* action = menu_.addAction(QString());
    action->setData(entry.command);
    const int command = entry.command;
    connect(action, &QAction::triggered, this, [this, command] { emit CommandChosen(command); });
  }
  menu_.setDefaultAction(menu_.actions().constFirst());
  RefreshMenuTexts();
  connect(&menu_, &QMenu::aboutToShow, this, &TrayIcon::RefreshMenuTexts);
  icon_.setContextMenu(&menu_);
  connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) emit CommandChosen(tray::kOpenMainWindow);
  });

  retry_.setInterval(retryInterval);
  connect(&retry_, &QTimer::timeout, this, [this] {
    if (AddTrayIcon()) retry_.stop();
  });
  WatchTrayHost();
}

TrayIcon::~TrayIcon() { Remove(); }

void TrayIcon::RefreshMenuTexts() {
  for (QAction* action : menu_.actions()) {
    const int command = action->data().toInt();
    for (const MenuEntry& entry : kMenu) {
      if (entry.command != 0 && entry.command == command) action->setText(LoadString(entry.text));
    }
  }
}

void TrayIcon::Start() {
  if (removed_ || added_ || retry_.isActive()) return;
  if (!AddTrayIcon()) retry_.start();
}

bool TrayIcon::AddTrayIcon() {
  if (removed_ || !trayAvailable_()) return false;
  const QString text = LoadString(text::kTrayTip);
  icon_.setToolTip(text);
  icon_.hide();  // a fresh add, also after the tray host came back
  icon_.show();
  icon_.showMessage(LoadString(text::kProductName), text, QSystemTrayIcon::Information, kBalloonTimeoutMs);
  added_ = true;
  emit Added();
  return true;
}

void TrayIcon::Remove() {
  removed_ = true;
  retry_.stop();
  icon_.hide();
  added_ = false;
}

void TrayIcon::OnTrayHostChanged() {
  if (removed_) return;
  // A new host gets the icon at once, once the toolkit is done with its own part of the change;
  // while there is none, the retry waits for one.
  added_ = false;
  QTimer::singleShot(0, this, [this] {
    if (removed_ || added_) return;
    if (AddTrayIcon()) {
      retry_.stop();
    } else if (!retry_.isActive()) {
      retry_.start();
    }
  });
}

// The X11 tray host announces itself on the screen; Qt's xcb platform reports each change of tray
// host with a signal of its native interface (a QObject that no public header declares). Where that
// signal exists, a restarted tray host brings the icon back at once; elsewhere nothing is watched.
void TrayIcon::WatchTrayHost() {
  auto* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
  if (!native) return;
  const int index = native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)");
  if (index < 0) return;
  QObject::connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(OnTrayHostChanged()));
}

}  // namespace pylondex
