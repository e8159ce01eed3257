#include "detect/autorun.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <iterator>

#include "detect/linux_autorun.h"
#include "detect/threat_rules.h"
#include "platform/files/file_api.h"
#include "platform/registry/profile.h"

namespace pylondex {

namespace {

const QString kSection = QStringLiteral("AutoRun");
const QString kAbsent = QStringLiteral("none");
constexpr std::array<const char*, 6> kAutorunKeys = {
    "open", "shellexecute", "shell", "shell\\open\\command", "shell\\explore\\command", "shell\\autoplay\\command"};

// Characters, terminator excluded, of the fixed buffers that the values are read into: a longer
// value keeps its first characters, as such a buffer would hold it, and its arguments are cut after.
constexpr qsizetype kCommandChars = 511;
constexpr qsizetype kVerbChars = 99;
constexpr qsizetype kVerbKeyChars = 149;
// Longest resolved path; a longer one names no target.
constexpr qsizetype kMaxResolvedPath = 511;

// The key of a verb's command is "shell\" + verb + "\command"; the longest verb leaves it whole.
constexpr char16_t kVerbKeyHead[] = u"shell\\";
constexpr char16_t kVerbKeyTail[] = u"\\command";
static_assert(std::size(kVerbKeyHead) - 1 + kVerbChars + std::size(kVerbKeyTail) - 1 <= kVerbKeyChars);

QString ReadValue(const platform::ProfileSection& autorun, const QString& key, qsizetype bufferChars) {
  return autorun.Value(key, kAbsent).left(bufferChars);
}

bool AppendIfTarget(QString value, const QString& driveRoot, QStringList& found) {
  if (value == kAbsent || !ResolveAutorunCommand(value, driveRoot)) return false;
  found.append(value);
  return true;
}

}  // namespace

int CollectAutorunTargets(const QString& autorunPath, QStringList& targets) {
  if (!platform::FileExists(autorunPath)) return 0;
  const QString realPath = platform::FindPath(autorunPath);  // its letter case on the drive
  const platform::ProfileSection autorun(realPath, kSection, kMaxAutorunBytes);
  const QString driveRoot = QFileInfo(realPath).path();
  QStringList found;
  int count = 0;
  for (const char* key : kAutorunKeys) {
    if (ReadAutorunKey(QLatin1String(key), autorun, driveRoot, found)) ++count;
  }
  QStringList unique;
  MergeUnique(found, unique);
  MergeUnique(unique, targets);
  return count;
}

bool ReadAutorunKey(const QString& key, const platform::ProfileSection& autorun, const QString& driveRoot,
                    QStringList& found) {
  if (key.compare(QLatin1String("shell"), Qt::CaseInsensitive) != 0)
    return AppendIfTarget(ReadValue(autorun, key, kCommandChars), driveRoot, found);

  const QString verb = ReadValue(autorun, key, kVerbChars);
  if (verb == kAbsent) return false;
  const QString verbKey = QString::fromUtf16(kVerbKeyHead) + verb + QString::fromUtf16(kVerbKeyTail);
  return AppendIfTarget(ReadValue(autorun, verbKey, kCommandChars), driveRoot, found);
}

bool ResolveAutorunCommand(QString& command, const QString& driveRoot) {
  // The command is a Windows path on the drive: "X:" + "\" (unless it starts with one) + command.
  QString path = QStringLiteral("X:");
  if (!command.startsWith(QLatin1Char('\\'))) path += QLatin1Char('\\');
  path += command;
  // Arguments end at the first blank after the last dot.
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot > 0) {
    const qsizetype blank = path.indexOf(QLatin1Char(' '), dot);
    if (blank >= 0) path.truncate(blank);
  }
  if (path.size() > kMaxResolvedPath) return false;

  const QString file = platform::ResolveFileInside(driveRoot, path.mid(2));
  if (file.isEmpty() || ClassifyExtension(file) <= kind::kNone) return false;
  command = file;
  return true;
}

namespace {

// Whether two paths are equal without regard to case. Paths of one list share their drive's
// folder and differ near the end, so the last characters are compared first (never cutting a
// character written as two units).
bool SamePathNoCase(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  qsizetype cut = std::max<qsizetype>(0, a.size() - 8);
  while (cut > 0 && (a.at(cut).isLowSurrogate() || b.at(cut).isLowSurrogate())) --cut;
  return QStringView(a).sliced(cut).compare(QStringView(b).sliced(cut), Qt::CaseInsensitive) == 0 &&
         a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

void MergeUnique(const QStringList& from, QStringList& into) {
  if (from.isEmpty()) return;
  if (into.isEmpty()) into.append(from.front());
  for (const QString& path : from) {
    const bool present =
        std::any_of(into.cbegin(), into.cend(), [&path](const QString& held) { return SamePathNoCase(held, path); });
    if (!present) into.append(path);
  }
}

bool IsMovedAsideKind(const QString& path) {
  if (ClassifyExtension(path) == kind::kInf) return true;
  QString name;
  return platform::FileNameOf(path, name) && IsLinuxAutorunName(name);
}

bool AutorunPresent(const QString& autorunPath, const QString& suffix) {
  if (platform::FileExists(autorunPath)) return true;
  return IsMovedAsideKind(autorunPath) && platform::FileExists(autorunPath + suffix);
}

bool NeutraliseAutorun(const QString& autorunPath, const QString& renameTarget, const QString& suffix) {
  if (!platform::FileExists(autorunPath)) return true;
  const QString source = platform::FindPath(autorunPath);
  platform::SetFileAttributes(source, platform::attr::kNormal);

  // An earlier moved-aside file makes way; a folder of that name is moved aside in turn.
  if (const QString old = platform::FindPath(renameTarget); !old.isEmpty()) {
    const quint32 attributes = platform::GetFileAttributes(old);
    if (attributes != platform::attr::kInvalid && (attributes & platform::attr::kDirectory)) {
      platform::RenamePath(old, old + suffix);
    } else {
      platform::SetFileAttributes(old, platform::attr::kNormal);
      platform::DeleteFile(old);
    }
  }
  return platform::RenamePath(source, renameTarget);
}

}  // namespace pylondex
