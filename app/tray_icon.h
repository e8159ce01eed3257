#pragma once
// The icon in the desktop's notification area, its menu and its balloon. When the desktop has no
// tray at start the balloon's message goes to a stand-in, and the icon is tried again every 5
// seconds; when the tray host goes away and comes back, the icon is added again. Every successful
// add shows the balloon.
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <functional>

namespace pylondex {

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kRetryInterval{5000};
  static constexpr std::chrono::milliseconds kBalloonTimeout{15000};
  // Shows the balloon's title and text some other way.
  using BalloonStandIn = std::function<void(const QString& title, const QString& text)>;

  // `trayAvailable` answers whether the desktop has a tray now (tests stand in for the desktop);
  // `balloonStandIn` shows the balloon's message when there is none at start.
  TrayIcon(std::function<bool()> trayAvailable, BalloonStandIn balloonStandIn,
           std::chrono::milliseconds retryInterval = kRetryInterval, QObject* parent = nullptr);
  ~TrayIcon() override;

  // Adds the icon, and keeps trying every retry interval while that fails.
  void Start();
  // One try: false when the desktop has no tray. Shows the balloon on success.
  bool AddTrayIcon();
  // Takes the icon away for good (the program ends).
  void Remove();

  bool IsAdded() const { return added_; }
  bool IsRetrying() const { return retry_.isActive(); }
  QMenu& Menu() { return menu_; }
  QSystemTrayIcon& Icon() { return icon_; }

 signals:
  void Added();                  // after each successful add, with the balloon shown
  void Gone();                   // the tray host went away, and the icon with it
  void CommandChosen(int command);

 private slots:
  void OnTrayHostChanged();

 private:
  void WatchTrayHost();
  void NameBalloonCloseBox();

  std::function<bool()> trayAvailable_;
  BalloonStandIn balloonStandIn_;
  QSystemTrayIcon icon_;
  QMenu menu_;
  QTimer retry_;
  bool added_ = false;
  bool removed_ = false;
};

}  // namespace pylondex
