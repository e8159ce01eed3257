#include "app/tray_icon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>

#include "app/tray_menu.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/tray_commands.h"
#include "res/ui/images.h"

namespace pylondex {

TrayIcon::TrayIcon(std::function<bool()> trayAvailable, BalloonStandIn balloonStandIn,
                   std::chrono::milliseconds retryInterval, QObject* parent)
    : QObject(parent), trayAvailable_(std::move(trayAvailable)), balloonStandIn_(std::move(balloonStandIn)) {
  icon_.setIcon(ApplicationIcon());
  FillTrayMenu(menu_, [this](int command) { emit CommandChosen(command); });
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

void TrayIcon::Start() {
  if (removed_ || added_ || retry_.isActive()) return;
  if (AddTrayIcon()) return;
  // No tray now: the balloon's message goes where the desktop shows messages instead, this once;
  // the icon and its balloon follow when a tray appears.
  if (balloonStandIn_) balloonStandIn_(LoadString(text::kProductName), LoadString(text::kTrayTip));
  retry_.start();
}

bool TrayIcon::AddTrayIcon() {
  if (removed_ || !trayAvailable_()) return false;
  const QString text = LoadString(text::kTrayTip);
  icon_.setToolTip(text);
  icon_.hide();  // a fresh add, also after the tray host came back
  icon_.show();
  icon_.showMessage(LoadString(text::kProductName), text, QSystemTrayIcon::Information,
                    static_cast<int>(kBalloonTimeout.count()));
  NameBalloonCloseBox();
  added_ = true;
  emit Added();
  return true;
}

void TrayIcon::NameBalloonCloseBox() {
  // Where the desktop shows no messages of its own, the toolkit draws the balloon itself; its close
  // box shows only a picture, so a screen reader would have nothing to say for it.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->inherits("QBalloonTip")) continue;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
      if (button->accessibleName().isEmpty()) button->setAccessibleName(LoadString(text::kPopupCloseName));
    }
  }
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
      return;
    }
    if (!retry_.isActive()) retry_.start();
    emit Gone();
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
