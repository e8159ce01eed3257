#pragma once
// The cleaning station's work on the sticks that arrive: each is examined by the USB service with
// the shield's rules (and clamd's signatures) and automatic deletion into the station's own
// quarantine, and the stick and each threat are written to the journal with structured fields.
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

#include "station/station_settings.h"
#include "usb/usb_service.h"

namespace pylondex {

namespace platform {
class JournalWriter;
}

// The USB service's setup for the station: the system's mount table and sysfs, deletion always on,
// the station's quarantine and its choice of signature checks.
UsbServiceSetup StationServiceSetup(const StationSettings& settings);

// Which rule made a file a threat, as the journal's PYLONDEX_RULE names it.
namespace rule {
inline constexpr char kAutorunFile[] = "autorun-file";      // autorun.inf or a Linux autorun file
inline constexpr char kLauncher[] = "launcher";             // a desktop launcher in the root
inline constexpr char kHiddenProgram[] = "hidden-program";  // a hidden program file in the root
inline constexpr char kAutorunTarget[] = "autorun-target";  // a file an autorun file starts or opens
inline constexpr char kSignature[] = "signature";           // clamd knows it
}  // namespace rule

// What the station did on one stick.
struct StickOutcome {
  QString root;
  int threats = 0;
  int deleted = 0;
};

class CleaningStation {
 public:
  // `usb` must have been made with StationServiceSetup; its examinations are the station's own.
  CleaningStation(StationSettings settings, platform::JournalWriter& journal, UsbService& usb);

  // Cleans each drive of `letters` (letters of the service's drive table) that is still there, in
  // order, on the calling thread.
  std::vector<StickOutcome> Clean(const QString& letters);

  // A record that is about the station, not a stick (start, settings, mounting).
  void Note(int priority, const QString& message);

  // Makes the quarantine folder, root's alone, when it is missing, so that a quarantine that can't
  // be made is known at the start rather than at the first threat. False, with a record at error
  // priority, when it can't: every threat then stays on its stick.
  bool PrepareQuarantine();

  const StationSettings& Settings() const { return settings_; }

 private:
  struct Threat {
    QString path;
    QString stick;  // the root it lies below
    QString rule;
    QString signature;
  };
  // Before the deletion: each threat's stick and rule.
  void OnFound(const ExaminationResult& result);
  void OnDeleted(const QList<RowOutcome>& outcomes);

  StationSettings settings_;
  platform::JournalWriter& journal_;
  UsbService& usb_;
  QStringList roots_;                       // the sticks of the clean under way
  std::vector<Threat> threats_;             // by row
  std::map<QString, StickOutcome> sticks_;  // by root
};

}  // namespace pylondex
