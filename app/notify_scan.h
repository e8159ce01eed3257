#pragma once
// The small window at the bottom right of the screen, just above the desktop's panel, that tells
// the user a newly attached USB drive is being examined, and then that nothing was found. It never
// takes the keyboard focus: the user goes on typing wherever they were. On Wayland no client places
// its own windows: the compositor shows the pop-up where it shows a new window.
#include <QDialog>
#include <QRect>
#include <QTimer>

#include <chrono>

class QLabel;
class QToolButton;

namespace pylondex {

class CNotifyScan : public QDialog {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kHideAfter{9000};

  explicit CNotifyScan(QWidget* parent = nullptr);

  // Works out the place above the panel; false when there is no screen to place it on. Where the
  // compositor places windows, only the size is kept.
  bool PlaceAboveTaskbar();
  bool PlacedByCompositor() const { return placedByCompositor_; }
  // The scanning state; false, showing nothing, while the place is not worked out.
  bool ShowScanning();
  // The no-threats state, hidden again after the hide interval; false while the place is not
  // worked out. A hide timer that already runs is left running.
  bool ShowNoThreats();
  // Stops the hide timer and hides the window.
  void HidePopup();

  // The place as worked out: the window's rectangle.
  QRect Place() const { return place_; }
  bool HideTimerRunning() const { return hideTimer_.isActive(); }
  std::chrono::milliseconds HideTimeLeft() const { return hideTimer_.remainingTimeAsDuration(); }
  QString MessageText() const;
  int MessageImage() const { return messageImage_; }
  // Tests shorten the 9 seconds.
  void SetHideInterval(std::chrono::milliseconds interval) { hideTimer_.setInterval(interval); }

 protected:
  void accept() override {}                   // Enter does nothing
  void reject() override { HidePopup(); }     // Esc
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowMessage(int imageId, int textId);
  void ShowInPlace();

  QToolButton* message_ = nullptr;  // fills the window; clicking it does nothing
  QToolButton* close_ = nullptr;
  QTimer hideTimer_;
  QRect place_;
  bool placed_ = false;
  bool placedByCompositor_ = false;
  int messageImage_ = 0;
};

}  // namespace pylondex
