#include "detect/threat_rules.h"

#include <QAbstractItemModel>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/files/file_api.h"

namespace pylondex {

namespace {

constexpr std::array<const char*, 27> kThreatExtensions = {
    ".exe", ".com", ".dll", ".html", ".bat", ".inf", ".pif", ".reg", ".lnk",
    ".scr", ".asp", ".js",  ".vbs",  ".wsf", ".wsh", ".aspx", ".htt", ".htm",
    ".htx", ".jsp", ".jse", ".ws",   ".wsc", ".vb",  ".vbe",  ".cmd", ".hta"};

constexpr char16_t Unit(QChar c) { return c.unicode(); }
constexpr char16_t Unit(char c) { return static_cast<unsigned char>(c); }

// Every extension of the table is plain ASCII of 3 to 5 characters with its dot: the ending (from
// the last dot on) is folded to lower case into one number and looked up as a number, since the
// scan asks for every file of a drive and the examination for every entry of a root.
template <typename Char>
constexpr quint64 FoldedKey(const Char* ending, qsizetype length) {
  quint64 key = 0;
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t c = Unit(ending[i]);
    if (c >= 0x80) return 0;
    key = (key << 8) | (c >= u'A' && c <= u'Z' ? c + 32 : c);
  }
  return key;
}

// The folded extensions in a table of 256 places, each in the place its number hashes to or the
// next free one: a look-up reads one place or two, and stops at a free one. Made when the program
// is built.
struct ExtensionSlot {
  quint64 key;  // 0 for a free place (no ending folds to 0: each starts with a dot)
  int kind;
};
constexpr size_t kSlots = 256;
constexpr size_t SlotOf(quint64 key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> 56); }
constexpr std::array<ExtensionSlot, kSlots> kExtensionSlots = [] {
  std::array<ExtensionSlot, kSlots> table{};
  for (size_t i = 0; i < kThreatExtensions.size(); ++i) {
    const char* extension = kThreatExtensions[i];
    const quint64 key = FoldedKey(extension, static_cast<qsizetype>(std::char_traits<char>::length(extension)));
    size_t at = SlotOf(key);
    while (table[at].key != 0) at = (at + 1) % kSlots;
    table[at] = {key, static_cast<int>(i) + 1};
  }
  return table;
}();

int KindOfKey(quint64 key) {
  for (size_t at = SlotOf(key);; at = (at + 1) % kSlots) {
    if (kExtensionSlots[at].key == key) return kExtensionSlots[at].kind;
    if (kExtensionSlots[at].key == 0) return kind::kNone;
  }
}

template <typename Char>
int ClassifyEnding(const Char* ending, qsizetype length) {
  if (length < 3 || length > 5) return kind::kNone;
  const quint64 key = FoldedKey(ending, length);
  return key == 0 ? kind::kNone : KindOfKey(key);
}

}  // namespace

int ClassifyExtension(const QString& path) {
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? kind::kNone : ClassifyEnding(path.constData() + dot, path.size() - dot);
}

int ClassifyExtension(std::string_view name) {
  if (name.size() < 3) return kind::kNone;  // the shortest ending is ".js"
  // The last eight bytes read as one number, the last byte lowest, which is the folded key's own
  // order; a shorter name is read with zeros before it, and a zero is never the dot.
  char last[8] = {};
  const size_t size = std::min<size_t>(name.size(), sizeof last);
  std::memcpy(last + sizeof last - size, name.data() + name.size() - size, size);
  const quint64 tail = qFromBigEndian<quint64>(last);
  const auto byteAt = [tail](int fromEnd) { return (tail >> (8 * fromEnd)) & 0xFF; };
  // The ending's dot stands 3, 4 or 5 bytes from the end, with no dot after it.
  if (byteAt(0) == '.' || byteAt(1) == '.') return kind::kNone;
  const int length = byteAt(2) == '.' ? 3 : byteAt(3) == '.' ? 4 : byteAt(4) == '.' ? 5 : 0;
  if (length == 0) return kind::kNone;
  quint64 key = tail & ((quint64{1} << (8 * length)) - 1);
  constexpr quint64 kOnes = 0x0101010101010101ULL;
  if (key & (kOnes * 0x80)) return kind::kNone;  // not ASCII
  // Each byte is below 0x80, so no sum carries into the next byte: the top bit of a byte tells
  // whether it reached 'A', and whether it passed 'Z'; the case bit is added to those that did
  // one and not the other, all at once.
  const quint64 upper = (key + kOnes * (0x80 - 'A')) & ~(key + kOnes * (0x80 - 'Z' - 1)) & (kOnes * 0x80);
  return KindOfKey(key | (upper >> 2));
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
