#pragma once
// The application: one instance per user session, the USB service, the look, and the main
// window for the program's whole life. Of the command line it reads "--hidden" only: started so (at
// log-in), the window stays hidden also on a desktop without a tray.
#include <functional>

namespace pylondex {

class CPylondexDlg;
struct MainWindowSetup;

class CPylondexApp {
 public:
  // Starts the program and runs it until the main window ends; answers the exit code.
  int Run(int argc, char** argv);

  // Called with the main window's setup before the window is made, and with the window just before
  // it starts: a benchmark times the program's own start through them. The program sets neither.
  std::function<void(MainWindowSetup&)> beforeWindow;
  std::function<void(CPylondexDlg&)> beforeStart;
};

}  // namespace pylondex
