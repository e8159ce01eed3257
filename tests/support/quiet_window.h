#pragma once
// The real program's window as the page tests start it: a tray that is always there, no quit watch
// and no update program. Header only: the support library doesn't link the windows.
#include <QString>

#include "app/main_window.h"

namespace pylondex::testing {

inline MainWindowSetup QuietWindowSetup(const QString& helpFile = {}) {
  MainWindowSetup setup;
  setup.trayAvailable = [] { return true; };
  setup.quitRequested = {};
  setup.home.update.isDue = [] { return false; };
  if (!helpFile.isEmpty()) setup.helpFile = helpFile;
  return setup;
}

}  // namespace pylondex::testing
