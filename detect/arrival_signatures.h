#pragma once
// The signature checks of an arrival, after the rules and after the pop-up: every regular file in
// each drive's root and each file its autoopen files name, opened without leaving the drive and
// handed to clamd by descriptor.
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>

#include "detect/signature_check.h"

namespace pylondex {

namespace platform {
class DriveTable;
}

// Files of one root handed over at most: a root with more is a folder of its own kind, left to the scan.
constexpr int kMaxArrivalFiles = 1000;

// The signature that clamd named, by the threat's path.
using SignatureNames = QHash<QString, QString>;

// Checks the drives of `letters` (letters of `drives`). A detected file joins `threats` unless it is there already, and
// its signature goes into `names`. Answers how the checks went (Off without clamd).
SignatureState CheckArrivalSignatures(const platform::DriveTable& drives, const QString& letters,
                                      QStringList& threats, SignatureNames& names,
                                      std::chrono::milliseconds timeout = kSignatureTimeout);

}  // namespace pylondex
