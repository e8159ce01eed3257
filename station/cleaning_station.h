#pragma once
// The cleaning station's work on the sticks that arrive: each is examined with the shield's rules
// (and clamd's signatures), every threat is deleted through the station's own quarantine, and the
// stick and each threat are written to the journal with structured fields.
#include <QString>
#include <QStringList>

#include <vector>

#include "station/station_settings.h"

namespace pylondex {

namespace platform {
class JournalWriter;
}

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
  CleaningStation(StationSettings settings, platform::JournalWriter& journal);

  // Cleans each drive of `letters` that is still there, in order.
  std::vector<StickOutcome> Clean(const QString& letters);

  // A record that is about the station, not a stick (start, settings, mounting).
  void Note(int priority, const QString& message);

  const StationSettings& Settings() const { return settings_; }

 private:
  StickOutcome CleanStick(QChar letter, const QString& root);

  StationSettings settings_;
  platform::JournalWriter& journal_;
};

}  // namespace pylondex
