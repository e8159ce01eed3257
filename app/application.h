#pragma once
// The application: one instance per user session, the process-wide locks, the look, and the main
// window for the program's whole life. Reads no command line.
namespace pylondex {

class CPylondexApp {
 public:
  // Starts the program and runs it until the main window ends; answers the exit code.
  int Run(int argc, char** argv);
};

}  // namespace pylondex
