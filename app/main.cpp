// Keldrum Guardian. The main window arrives with the running program; until then this shell starts
// the toolkit and ends at once, so the run command can be tried end to end.
#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Keldrum Guardian"));
  return 0;
}
