#pragma once
// The privileged helper's place on the D-Bus system bus, shared by the helper and the window that
// calls it, with the words that carry each answer and the polkit action of each kind of change.
#include <QString>

#include "protect/protected_changes.h"

namespace pylondex::helper {

inline const QString kBusName = QStringLiteral("com.morvelhavenlab.Pylondex.Helper");
inline const QString kObjectPath = QStringLiteral("/com/morvelhavenlab/Pylondex/Helper");
inline const QString kInterface = QStringLiteral("com.morvelhavenlab.Pylondex.Helper1");

// The answer of a change as it travels: "done", "refused", "wrong-password", ...
QString OutcomeWord(ChangeOutcome outcome);
// An unknown word reads as Failed: a newer helper's answer is never taken for success.
ChangeOutcome OutcomeFromWord(const QString& word);

// "com.morvelhavenlab.pylondex.set-password", "...lock-usb-access", ...
QString PolkitAction(ProtectedChange change);
// The change a kind word names ("set-password", ...); false for any other word.
bool ChangeFromWord(const QString& word, ProtectedChange& change);
QString ChangeWord(ProtectedChange change);

}  // namespace pylondex::helper
