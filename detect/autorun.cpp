#include "detect/autorun.h"

#include <QFileInfo>

#include <array>

#include "detect/threat_rules.h"
#include "platform/file_api.h"
#include "platform/profile.h"

namespace pylondex {

namespace {

const QString kSection = QStringLiteral("AutoRun");
const QString kAbsent = QStringLiteral("none");
constexpr std::array<const char*, 6> kAutorunKeys = {
    "open", "shellexecute", "shell", "shell\\open\\command", "shell\\explore\\command", "shell\\autoplay\\command"};

// Longest texts, terminator excluded, that the autorun values may have; longer ones name no target.
constexpr qsizetype kMaxCommand = 511;
constexpr qsizetype kMaxVerb = 99;
constexpr qsizetype kMaxBuiltKey = 149;
constexpr qsizetype kMaxResolvedPath = 511;

QString ReadValue(const QString& autorunPath, const QString& key, qsizetype maxLength) {
  const QString value = platform::ReadProfileString(autorunPath, kSection, key, kAbsent);
  return value.size() > maxLength ? kAbsent : value;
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
  QStringList found;
  int count = 0;
  for (const char* key : kAutorunKeys) {
    if (ReadAutorunKey(QLatin1String(key), realPath, found)) ++count;
  }
  QStringList unique;
  MergeUnique(found, unique);
  MergeUnique(unique, targets);
  return count;
}

bool ReadAutorunKey(const QString& key, const QString& autorunPath, QStringList& found) {
  const QString driveRoot = QFileInfo(autorunPath).path();
  if (key.compare(QLatin1String("shell"), Qt::CaseInsensitive) != 0)
    return AppendIfTarget(ReadValue(autorunPath, key, kMaxCommand), driveRoot, found);

  const QString verb = ReadValue(autorunPath, key, kMaxVerb);
  if (verb == kAbsent) return false;
  const QString verbKey = QStringLiteral("shell\\") + verb + QStringLiteral("\\command");
  if (verbKey.size() > kMaxBuiltKey) return false;
  return AppendIfTarget(ReadValue(autorunPath, verbKey, kMaxCommand), driveRoot, found);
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

void MergeUnique(const QStringList& from, QStringList& into) {
  if (from.isEmpty()) return;
  if (into.isEmpty()) into.append(from.front());
  for (const QString& path : from) {
    bool present = false;
    for (const QString& held : std::as_const(into)) {
      if (held.compare(path, Qt::CaseInsensitive) == 0) {
        present = true;
        break;
      }
    }
    if (!present) into.append(path);
  }
}

bool AutorunPresent(const QString& autorunPath, const QString& suffix) {
  if (platform::FileExists(autorunPath)) return true;
  return ClassifyExtension(autorunPath) == kind::kInf && platform::FileExists(autorunPath + suffix);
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
