#pragma once
// The one way from a worker thread to the windows. Qt lets only the window's thread touch a widget,
// so workers hand each change, and each message box, to that thread: without waiting, or waiting
// for it to run where the worker needs the answer. While the windows close, nothing new reaches
// them and every waiting worker is let go, so closing never waits on a worker that waits on it.
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace pylondex {

// Opens the hand-over for the life of this object; made on the window's thread (the main window
// holds one). The end of the outermost scope closes the hand-over: queued jobs are dropped,
// waiting workers let go. A scope made inside another changes nothing.
class UiHandOverScope {
 public:
  UiHandOverScope();
  ~UiHandOverScope();
  UiHandOverScope(const UiHandOverScope&) = delete;
  UiHandOverScope& operator=(const UiHandOverScope&) = delete;
};

// True on the window's thread.
bool OnUiThread();

// Runs `job` on the window's thread later and returns at once; dropped while the hand-over is closed
// (then false).
bool PostToUiThread(std::function<void()> job);

// Runs `job` on the window's thread and waits until it has run (at once when called there).
// False, with `job` not run, when the hand-over is closed or closes while waiting.
bool RunOnUiThread(const std::function<void()>& job);

// A message box from a worker thread, waiting for the user's answer; the window's thread goes on
// with its own events meanwhile. `parent` may go away. Answers `whenClosed` when the hand-over is
// closed or closes. Line breaks may be given as CR LF. On the window's thread it runs the box's
// own loop; handlers there use OpenMessage instead.
QMessageBox::StandardButton ShowMessage(QPointer<QWidget> parent, const QString& text,
                                        QMessageBox::Icon icon = QMessageBox::NoIcon,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton whenClosed = QMessageBox::Cancel,
                                        const QString& caption = {});

// A message box opened on the window's thread without waiting; `onAnswer`, when given, gets the
// button pressed. Modal to `parent` (or to the application without one).
void OpenMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon,
                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                 std::function<void(QMessageBox::StandardButton)> onAnswer = {}, const QString& caption = {});

}  // namespace pylondex
