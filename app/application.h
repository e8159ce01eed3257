#pragma once
// The application: one instance per user session, the USB service, the look, and the main
// window for the program's whole life. Of the command line it reads "--hidden" only: started so (at
// log-in), the window stays hidden also on a desktop without a tray.
namespace pylondex {

class CPylondexApp {
 public:
  // Starts the program and runs it until the main window ends; answers the exit code.
  int Run(int argc, char** argv);
};

}  // namespace pylondex
