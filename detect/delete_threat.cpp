#include "detect/delete_threat.h"

#include "quarantine/store.h"

namespace pylondex {

bool DeleteThreat(const QString& path) { return QuarantineFile(path, QStringLiteral(".ren")); }

}  // namespace pylondex
