/*
 * Translates change outcomes and change kinds to and from the plain words that carry them between
 * the window and the helper. Each direction is a linear search of one of two fixed tables, so a
 * word stays meaningful only while both sides keep it in the table. Input with no entry gets a
 * fixed fallback instead of an error.
 */
#include "admin/helper_names.h"

#include <array>
#include <utility>

namespace pylondex::helper {

namespace {

// Each outcome has one word and each word one outcome, so OutcomeWord and OutcomeFromWord undo
// each other for every listed value.
constexpr std::array<std::pair<ChangeOutcome, const char*>, 7> kOutcomeWords{{
    {ChangeOutcome::Done, "done"},
    {ChangeOutcome::Refused, "refused"},
    {ChangeOutcome::WrongPassword, "wrong-password"},
    {ChangeOutcome::UsbStorageAttached, "usb-storage-attached"},
    {ChangeOutcome::InvalidArgument, "invalid-argument"},
    {ChangeOutcome::Failed, "failed"},
    {ChangeOutcome::Unavailable, "unavailable"},
}};

constexpr std::array<std::pair<ProtectedChange, const char*>, 6> kChangeWords{{
    {ProtectedChange::Password, "set-password"},
    {ProtectedChange::AccessControl, "lock-usb-access"},
    {ProtectedChange::DriveLock, "lock-usb-drives"},
    {ProtectedChange::ComputerVaccination, "vaccinate-computer"},
    {ProtectedChange::SystemRepair, "repair-system"},
    {ProtectedChange::StartupEntry, "disable-startup-entry"},
}};

}  // namespace

QString OutcomeWord(ChangeOutcome outcome) {
  for (const auto& [known, word] : kOutcomeWords)
    if (known == outcome) return QString::fromLatin1(word);
  // An outcome missing from the table travels as "failed", which OutcomeFromWord reads back as
  // Failed.
  return QStringLiteral("failed");
}

ChangeOutcome OutcomeFromWord(const QString& word) {
  for (const auto& [outcome, known] : kOutcomeWords)
    if (word == QLatin1String(known)) return outcome;
  return ChangeOutcome::Failed;
}

QString ChangeWord(ProtectedChange change) {
  for (const auto& [known, word] : kChangeWords)
    if (known == change) return QString::fromLatin1(word);
  // A kind with no word gives an empty string.
  return {};
}

// The kind words are compared exactly, so case and spacing must match.
bool ChangeFromWord(const QString& word, ProtectedChange& change) {
  for (const auto& [known, text] : kChangeWords) {
    if (word == QLatin1String(text)) {
      // `change` is written only on a match; when the answer is false it keeps whatever the caller
      // put there.
      change = known;
      return true;
    }
  }
  return false;
}

// The action is the fixed prefix with the kind word appended, so Password ends in "set-password".
QString PolkitAction(ProtectedChange change) { return QStringLiteral("com.morvelhavenlab.pylondex.") + ChangeWord(change); }

}  // namespace pylondex::helper
