// pylondex-station: the headless cleaning station, a system service that cleans every USB stick
// that arrives. It runs as root, so the package's build starts it from an empty environment.
#include <stdlib.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>

#include <csignal>
#include <memory>

#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/drives/udisks.h"
#include "platform/journal.h"
#include "platform/seams.h"
#include "platform/test_seams.h"
#include "station/cleaning_station.h"
#include "station/station_program.h"
#include "station/station_settings.h"
#include "usb/usb_service.h"

int main(int argc, char** argv) {
  ::umask(077);
  if constexpr (!pylondex::platform::kTestSeams) ::clearenv();
  // SIGTERM and SIGINT end the event loop, so that the last stick's records are all written.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);

  QCoreApplication application(argc, argv);
  pylondex::platform::JournalWriter journal(pylondex::platform::JournalSocketPath());
  QStringList problems;
  const QString settingsPath = pylondex::platform::StationConfigPath();
  const pylondex::StationSettings settings = pylondex::ReadStationSettings(settingsPath, problems);
  pylondex::UsbService usb(pylondex::StationServiceSetup(settings));
  pylondex::CleaningStation station(settings, journal, usb);
  for (const QString& problem : problems) {
    station.Note(pylondex::platform::priority::kWarning, QStringLiteral("%1: %2").arg(settingsPath, problem));
  }

  std::unique_ptr<pylondex::platform::UdisksClient> udisks;
  if (station.Settings().mountSticks) {
    pylondex::platform::RegisterUdisksTypes();
    udisks = std::make_unique<pylondex::platform::UdisksClient>(QDBusConnection::systemBus());
  }
  pylondex::StationProgram program(station, usb, udisks.get());

  QSocketNotifier stop(signalFd, QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
  if (signalFd < 0 || !program.Start()) return 1;
  const int status = application.exec();
  station.Note(pylondex::platform::priority::kInfo, QStringLiteral("Cleaning station stopped"));
  ::close(signalFd);
  return status;
}
