#include "detect/launcher_rules.h"

#include <QStringList>

#include <array>
#include <cstring>

#include "platform/desktop/desktop_entry.h"
#include "platform/files/file_api.h"

namespace pylondex {

namespace {

constexpr std::string_view kLauncherEnding = ".desktop";

// What people open without a second thought: documents, pictures, music, films and archives.
constexpr std::array<const char*, 30> kDocumentExtensions = {
    "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp", "rtf", "txt", "csv", "epub", "jpg",
    "jpeg", "png", "gif", "bmp", "webp", "svg", "mp3", "wav", "ogg", "mp4", "mkv", "avi", "mov", "zip", "rar"};

// Marks that change the reading direction or take no room: "cod.exe" written backwards behind
// U+202E, or a document's ending followed by an invisible mark.
bool IsDirectionOrInvisibleMark(char16_t c) {
  return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || c == 0x061C;
}

}  // namespace

bool IsLauncherName(std::string_view name) {
  // The last eight bytes at once: letters compared with their case bit set, the dot as it is.
  static_assert(kLauncherEnding.size() == sizeof(quint64));
  if (name.size() <= kLauncherEnding.size()) return false;
  constexpr char kCaseBits[] = {0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
  quint64 ending = 0;
  quint64 caseBits = 0;
  quint64 wanted = 0;
  std::memcpy(&ending, name.data() + name.size() - kLauncherEnding.size(), sizeof ending);
  std::memcpy(&caseBits, kCaseBits, sizeof caseBits);
  std::memcpy(&wanted, kLauncherEnding.data(), sizeof wanted);
  return (ending | caseBits) == wanted;
}

bool IsLauncherName(const QString& name) {
  return name.size() > qsizetype(kLauncherEnding.size()) &&
         name.endsWith(QLatin1String(kLauncherEnding.data(), qsizetype(kLauncherEnding.size())), Qt::CaseInsensitive);
}

bool NamePosesAsDocument(const QString& name) {
  QString plain;
  plain.reserve(name.size());
  for (const QChar c : name) {
    if (!IsDirectionOrInvisibleMark(c.unicode())) plain.append(c);
  }
  plain = plain.trimmed();
  const qsizetype dot = plain.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return false;
  const QString extension = plain.mid(dot + 1).trimmed();
  for (const char* document : kDocumentExtensions) {
    if (extension.compare(QLatin1String(document), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

bool LauncherPosesAsDocument(const QString& path) {
  // A link put in the launcher's place is not read through.
  const quint32 attributes = platform::GetFileAttributes(path);
  if (attributes == platform::attr::kInvalid || (attributes & (platform::attr::kDirectory | platform::attr::kReparsePoint)))
    return false;
  platform::DesktopEntry entry;
  if (!entry.Read(path)) return false;
  for (const QString& name : entry.AllLocaleValues(QStringLiteral("Name"))) {
    if (NamePosesAsDocument(name)) return true;
  }
  return false;
}

}  // namespace pylondex
