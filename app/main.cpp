// Keldrum Guardian.
#include "app/application.h"
#include "platform/processes/run_program.h"

int main(int argc, char* argv[]) {
  // Before the toolkit reads PATH: run as root, the package's build takes programs from the system only.
  pylondex::platform::KeepSystemPathForRoot();
  return pylondex::CPylondexApp().Run(argc, argv);
}
