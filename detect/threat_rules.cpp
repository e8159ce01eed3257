#include "detect/threat_rules.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <array>

#include "platform/files/file_api.h"

namespace pylondex {

namespace {

constexpr std::array<const char*, 27> kThreatExtensions = {
    ".exe", ".com", ".dll", ".html", ".bat", ".inf", ".pif", ".reg", ".lnk",
    ".scr", ".asp", ".js",  ".vbs",  ".wsf", ".wsh", ".aspx", ".htt", ".htm",
    ".htx", ".jsp", ".jse", ".ws",   ".wsc", ".vb",  ".vbe",  ".cmd", ".hta"};

char16_t Unit(QChar c) { return c.unicode(); }
char16_t Unit(char c) { return static_cast<unsigned char>(c); }

// The extensions of the table, each folded into one number, in ascending order with its kind:
// made when the program is built.
struct FoldedExtension {
  quint64 key;
  int kind;
};
constexpr std::array<FoldedExtension, 27> kSortedExtensionKeys = [] {
  std::array<FoldedExtension, 27> folded{};
  for (size_t i = 0; i < kThreatExtensions.size(); ++i) {
    quint64 key = 0;
    for (const char* p = kThreatExtensions[i]; *p; ++p) key = (key << 8) | static_cast<unsigned char>(*p);
    folded[i] = {key, static_cast<int>(i) + 1};
  }
  std::sort(folded.begin(), folded.end(), [](const FoldedExtension& a, const FoldedExtension& b) { return a.key < b.key; });
  return folded;
}();

// Every extension of the table is plain ASCII of 3 to 5 characters with its dot: the ending (from
// the last dot on) is folded to lower case into one number and looked up as a number, since the
// scan asks for every file of a drive and the examination for every entry of a root.
template <typename Char>
int ClassifyEnding(const Char* ending, qsizetype length) {
  if (length < 3 || length > 5) return kind::kNone;
  quint64 key = 0;
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t c = Unit(ending[i]);
    if (c >= 0x80) return kind::kNone;
    key = (key << 8) | (c >= u'A' && c <= u'Z' ? c + 32 : c);
  }
  const auto& keys = kSortedExtensionKeys;
  const auto found = std::lower_bound(keys.begin(), keys.end(), key,
                                      [](const FoldedExtension& entry, quint64 wanted) { return entry.key < wanted; });
  return found != keys.end() && found->key == key ? found->kind : kind::kNone;
}

}  // namespace

int ClassifyExtension(const QString& path) {
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? kind::kNone : ClassifyEnding(path.constData() + dot, path.size() - dot);
}

int ClassifyExtension(std::string_view name) {
  // The dot is looked for among the last five bytes only: a longer ending is no threat extension.
  const size_t from = name.size() > 5 ? name.size() - 5 : 0;
  for (size_t dot = name.size(); dot-- > from;) {
    if (name[dot] == '.') return ClassifyEnding(name.data() + dot, static_cast<qsizetype>(name.size() - dot));
  }
  return kind::kNone;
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
