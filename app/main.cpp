// Keldrum Guardian.
#include "app/application.h"

int main(int argc, char* argv[]) { return pylondex::CPylondexApp().Run(argc, argv); }
