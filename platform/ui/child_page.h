#pragma once
// What the main window knows of each of its six pages. A page is a white child window; the main
// window tells it when it has been shown and hands it the tray commands that belong to it.
#include <QWidget>

#include <functional>

#include "platform/processes/worker_threads.h"

namespace pylondex {

class ProtectedChanges;
class UsbDriveList;

// What the main window hands each page: the workers that run the page's actions, the way to show
// whether the computer is safe now (the top bar's protection state), who makes the protected
// changes, and the attached USB drives.
struct PageServices {
  WorkerThreads& workers;
  std::function<void(bool safe)> setProtectionState;
  ProtectedChanges& changes;
  UsbDriveList& drives;
};

class ChildPage : public QWidget {
  Q_OBJECT
 public:
  explicit ChildPage(QWidget* parent = nullptr) : QWidget(parent) {
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
  }

  // Called each time the main window has made this page the visible one.
  virtual void OnShown() {}
  // A tray command that belongs to this page (safe open, scan, update), after the main window did
  // its own part of it.
  virtual void RunTrayCommand(int command) { (void)command; }
};

}  // namespace pylondex
