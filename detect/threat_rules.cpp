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

}  // namespace

int ClassifyExtension(const QString& path) {
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return kind::kNone;
  // Every extension of the table is plain ASCII of 3 to 5 characters with its dot: fold the ending
  // to lower case into one number and compare numbers, since a large drive root asks on every entry.
  const qsizetype length = path.size() - dot;
  if (length < 3 || length > 5) return kind::kNone;
  quint64 key = 0;
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t c = path[dot + i].unicode();
    if (c >= 0x80) return kind::kNone;
    key = (key << 8) | (c >= u'A' && c <= u'Z' ? c + 32 : c);
  }
  static const std::array<quint64, 27> kKeys = [] {
    std::array<quint64, 27> keys{};
    for (size_t i = 0; i < kThreatExtensions.size(); ++i) {
      for (const char* p = kThreatExtensions[i]; *p; ++p) keys[i] = (keys[i] << 8) | static_cast<unsigned char>(*p);
    }
    return keys;
  }();
  for (size_t i = 0; i < kKeys.size(); ++i) {
    if (kKeys[i] == key) return static_cast<int>(i) + 1;
  }
  return kind::kNone;
}

bool IsScanThreat(const QString& path) {
  switch (ClassifyExtension(path)) {
    case kind::kExe:
    case kind::kCom:
    case kind::kBat:
    case kind::kCmd: {
      const quint32 attributes = platform::GetFileAttributes(path);
      return attributes != platform::attr::kInvalid && (attributes & platform::attr::kHidden);
    }
    case kind::kPif:
    case kind::kVbs:
    case kind::kVb:
    case kind::kVbe:
      return true;
    default:
      return false;
  }
}

bool AllDeleted(const QAbstractItemModel& view, const QString& deletedLabel) {
  for (int row = 0; row < view.rowCount(); ++row) {
    const QString label = view.data(view.index(row, 1)).toString();
    if (label.compare(deletedLabel, Qt::CaseInsensitive) != 0) return false;
  }
  return true;
}

}  // namespace pylondex
