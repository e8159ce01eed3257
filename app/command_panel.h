#pragma once
// The tray menu's commands as buttons of the main window, for a desktop without a tray: a panel that
// drops below the top bar's commands button. Being part of the window, its buttons are on the
// accessibility tree like every other control (a pop-up menu is not), on X11 and Wayland alike. The
// first command takes the focus when it opens; Tab and the arrow keys go from command to command;
// Esc, a click elsewhere in the window or Tab leaving it closes it.
#include <QFrame>
#include <QList>
#include <QPointer>

class QPushButton;

namespace pylondex {

class CommandPanel : public QFrame {
  Q_OBJECT
 public:
  // `window` is the window the panel lies over.
  explicit CommandPanel(QWidget* window);

  // Opens below `anchor` (a control of the same window), with fresh texts and the first command
  // focused; closes again when open.
  void Toggle(QWidget* anchor);
  void Open(QWidget* anchor);
  // Closes; the focus goes back to the anchor when it was in the panel.
  void Close();
  bool IsOpen() const { return isVisible(); }

  // The button of a command (res/tray_commands.h), or null.
  QPushButton* Button(int command) const;

 signals:
  void CommandChosen(int command);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Holds(const QWidget* widget) const;
  void PlaceBelow(const QWidget* anchor);
  void MoveFocus(int step);

  QList<QPushButton*> buttons_;
  QPointer<QWidget> anchor_;
};

}  // namespace pylondex
