#pragma once
// A page's threat rows as the user sees them, for window tests: each row's label and icon, found by
// the row's path.
#include <QStringList>
#include <QTest>

#include "detect/threat_rows.h"
#include "res/strings.h"

namespace pylondex::testing {

struct RowLook {
  QString label;
  int icon = 0;
  bool operator==(const RowLook&) const = default;
};

inline RowLook Look(int labelId, int icon) { return {LoadString(labelId), icon}; }

inline char* toString(const RowLook& look) {
  return QTest::toString(QStringLiteral("%1 / icon %2").arg(look.label).arg(look.icon));
}

// The first row that lists `path`, or -1.
inline int RowOf(const ThreatRowModel& rows, const QString& path) {
  for (int row = 0; row < rows.rowCount(); ++row) {
    if (rows.At(row).path == path) return row;
  }
  return -1;
}

// The look of the row that lists `path`; empty when none does.
inline RowLook LookOf(const ThreatRowModel& rows, const QString& path) {
  const int row = RowOf(rows, path);
  if (row < 0) return {};
  return {rows.At(row).label, rows.At(row).icon};
}

// The paths of the rows, in row order.
inline QStringList Paths(const ThreatRowModel& rows) {
  QStringList paths;
  for (int row = 0; row < rows.rowCount(); ++row) paths.append(rows.At(row).path);
  return paths;
}

}  // namespace pylondex::testing
