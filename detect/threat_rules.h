#pragma once
// What the program calls a threat.
#include <QString>

#include <string_view>

class QAbstractItemModel;

namespace pylondex {

// Threat kinds 1..27 in the order of the table of threat extensions; 0 is no threat extension.
namespace kind {
constexpr int kNone = 0;
constexpr int kExe = 1;
constexpr int kCom = 2;
constexpr int kBat = 5;
constexpr int kInf = 6;
constexpr int kPif = 7;
constexpr int kLnk = 9;
constexpr int kVbs = 13;
constexpr int kVb = 24;
constexpr int kVbe = 25;
constexpr int kCmd = 26;
constexpr int kHta = 27;
}  // namespace kind

// The threat kind of a path: its text from the last dot on, matched whole and without regard to case.
int ClassifyExtension(const QString& path);
// The same for a file name as the file system holds it (bytes, UTF-8 where valid).
int ClassifyExtension(std::string_view name);

// What the on-demand scan asks of a file of each kind before it calls it a threat.
enum class ScanRule {
  Never,
  WhenHidden,  // programs and batch files: only when hidden
  Always,      // scripts and shortcuts to programs
};
ScanRule ScanRuleOf(int kind);

// The file rule of the on-demand scan, for one file (not a folder).
bool IsScanThreat(const QString& path);

// True when every row's column 1 equals the deleted label, without regard to case (no rows: true).
bool AllDeleted(const QAbstractItemModel& view, const QString& deletedLabel);

}  // namespace pylondex
