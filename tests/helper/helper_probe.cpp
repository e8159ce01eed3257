// helper_probe: asks the privileged helper for one change, through the client the window uses, on
// the system bus of the environment, and prints the answer's word ("done", "refused", ...). The
// system-bus test runs it as an ordinary user.
//   helper_probe set-password OLD NEW | verify PASSWORD | lock-access on|off PASSWORD
//   helper_probe lock-drives on|off PASSWORD | rules-text access|drives
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include "admin/helper_client.h"
#include "admin/helper_names.h"
#include "protect/udev_rules.h"

namespace {

int Print(const QString& word) {
  std::printf("%s\n", qPrintable(word));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments().mid(1);
  const QString command = arguments.value(0);
  if (command == QLatin1String("rules-text")) {
    pylondex::UsbStoragePolicy policy;
    policy.readOnly = true;
    policy.hidden = arguments.value(1) == QLatin1String("drives");
    std::fputs(pylondex::UsbStorageRulesText(policy).constData(), stdout);
    return 0;
  }

  pylondex::HelperClient client;
  const auto answer = [](pylondex::ChangeOutcome outcome) {
    Print(pylondex::helper::OutcomeWord(outcome));
    QCoreApplication::exit(0);
  };
  const bool on = arguments.value(1) == QLatin1String("on");
  if (command == QLatin1String("set-password")) client.SetPassword(arguments.value(1), arguments.value(2), &application, answer);
  else if (command == QLatin1String("verify")) client.VerifyPassword(arguments.value(1), &application, answer);
  else if (command == QLatin1String("lock-access")) client.SetAccessControl(on, arguments.value(2), &application, answer);
  else if (command == QLatin1String("lock-drives")) client.SetDriveLock(on, arguments.value(2), &application, answer);
  else return std::fprintf(stderr, "helper_probe: unknown command\n"), 2;
  return application.exec();
}
