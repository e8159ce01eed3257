#include "detect/threat_rules.h"

#include <QAbstractItemModel>

#include <array>

#include "platform/file_api.h"

namespace pylondex {

namespace {

constexpr std::array<const char*, 27> kThreatExtensions = {
    ".exe", ".com", ".dll", ".html", ".bat", ".inf", ".pif", ".reg", ".lnk",
    ".scr", ".asp", ".js",  ".vbs",  ".wsf", ".wsh", ".aspx", ".htt", ".htm",
    ".htx", ".jsp", ".jse", ".ws",   ".wsc", ".vb",  ".vbe",  ".cmd", ".hta"};

char16_t Unit(QChar c) { return c.unicode(); }
char16_t Unit(char c) { return static_cast<unsigned char>(c); }

// The extensions of the table, each folded into one number.
const std::array<quint64, 27>& ExtensionKeys() {
  static const std::array<quint64, 27> keys = [] {
    std::array<quint64, 27> folded{};
    for (size_t i = 0; i < kThreatExtensions.size(); ++i) {
      for (const char* p = kThreatExtensions[i]; *p; ++p) folded[i] = (folded[i] << 8) | static_cast<unsigned char>(*p);
    }
    return folded;
  }();
  return keys;
}

// Every extension of the table is plain ASCII of 3 to 5 characters with its dot: the ending (from
// the last dot on) is folded to lower case into one number and compared as a number, since the scan
// asks for every file of a drive and the examination for every entry of a root.
template <typename Char>
int ClassifyEnding(const Char* ending, qsizetype length) {
  if (length < 3 || length > 5) return kind::kNone;
  quint64 key = 0;
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t c = Unit(ending[i]);
    if (c >= 0x80) return kind::kNone;
    key = (key << 8) | (c >= u'A' && c <= u'Z' ? c + 32 : c);
  }
  const std::array<quint64, 27>& keys = ExtensionKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return static_cast<int>(i) + 1;
  }
  return kind::kNone;
}

}  // namespace

int ClassifyExtension(const QString& path) {
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? kind::kNone : ClassifyEnding(path.constData() + dot, path.size() - dot);
}

int ClassifyExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kind::kNone;
  return ClassifyEnding(name.data() + dot, static_cast<qsizetype>(name.size() - dot));
}

ScanRule ScanRuleOf(int kind) {
  switch (kind) {
    case kind::kExe:
    case kind::kCom:
    case kind::kBat:
    case kind::kCmd:
      return ScanRule::WhenHidden;
    case kind::kPif:
    case kind::kVbs:
    case kind::kVb:
    case kind::kVbe:
      return ScanRule::Always;
    default:
      return ScanRule::Never;
  }
}

bool IsScanThreat(const QString& path) {
  switch (ScanRuleOf(ClassifyExtension(path))) {
    case ScanRule::WhenHidden: {
      const quint32 attributes = platform::GetFileAttributes(path);
      return attributes != platform::attr::kInvalid && (attributes & platform::attr::kHidden);
    }
    case ScanRule::Always:
      return true;
    case ScanRule::Never:
      break;
  }
  return false;
}

bool AllDeleted(const QAbstractItemModel& view, const QString& deletedLabel) {
  for (int row = 0; row < view.rowCount(); ++row) {
    const QString label = view.data(view.index(row, 1)).toString();
    if (label.compare(deletedLabel, Qt::CaseInsensitive) != 0) return false;
  }
  return true;
}

}  // namespace pylondex
