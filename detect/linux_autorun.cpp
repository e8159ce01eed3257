/*
 * Finds the Linux autorun and autoopen files in a drive's root, moves them aside under a suffix,
 * and reads what an autoopen file names. The target is the file's first line, trimmed, and it is
 * resolved inside the drive only. It is a threat when its extension kind is one or when it is a
 * launcher. The files are moved aside before targets are collected, so each lookup tries both the
 * original name and the moved-aside one.
 */
#include "detect/linux_autorun.h"

#include <algorithm>

#include "detect/autorun.h"
#include "detect/launcher_rules.h"
#include "detect/threat_rules.h"
#include "platform/files/file_api.h"
#include "platform/files/file_stream.h"
#include "platform/files/native_path.h"

namespace pylondex {

namespace {

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// The autoopen file at `path` (or moved aside under path + suffix) and the targets it names.
void AppendAutoopenTargets(const QString& root, const QString& path, const QString& suffix, QStringList& targets) {
  // The moved-aside copy is tried too: once NeutraliseLinuxAutorun has renamed the file, only path
  // + suffix still exists, and its target must still be found.
  for (const QString& candidate : {path, path + suffix}) {
    const QString target = ResolveAutoopenTarget(candidate, root);
    if (!target.isEmpty()) MergeUnique({target}, targets);
  }
}

}  // namespace

bool IsLinuxAutorunName(QStringView name) {
  return std::any_of(kLinuxAutorunNames.begin(), kLinuxAutorunNames.end(),
                     [&](QStringView known) { return name.compare(known, Qt::CaseInsensitive) == 0; });
}

// Indices 3 and 4 are the two autoopen names in kLinuxAutorunNames, so reordering that array
// changes this test.
bool IsAutoopenName(QStringView name) {
  return name.compare(kLinuxAutorunNames[3], Qt::CaseInsensitive) == 0 ||
         name.compare(kLinuxAutorunNames[4], Qt::CaseInsensitive) == 0;
}

QString AutoopenTarget(const QByteArray& content) {
  qsizetype end = content.size();
  for (qsizetype i = 0; i < content.size(); ++i) {
    if (content[i] == '\n' || content[i] == '\r') {
      end = i;
      break;
    }
  }
  const QByteArray line = content.left(end);
  // A NUL anywhere in the first line rejects the whole line instead of cutting the name short.
  if (line.contains('\0')) return {};
  QString path = platform::DecodeFileName(line);
  qsizetype first = 0;
  qsizetype last = path.size();
  while (first < last && IsBlank(path[first])) ++first;
  while (last > first && IsBlank(path[last - 1])) --last;
  // Only spaces and tabs are trimmed: the bytes "  docs/a.pdf\t\r\nmore" end at the CR and become
  // "docs/a.pdf".
  path = path.mid(first, last - first);
  // The path is relative to the medium's root; an absolute one points off the stick.
  if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) return {};
  return path;
}

QString ResolveAutoopenTarget(const QString& autoopenPath, const QString& driveRoot) {
  if (!platform::FileExists(autoopenPath)) return {};
  platform::FileStream file;
  if (!file.OpenRegularForReading(platform::FindPath(autoopenPath))) return {};
  // At most kMaxAutorunBytes are allocated and read, so only the start of a large file is looked
  // at. The buffer is then cut to the bytes actually read.
  const qint64 size = std::clamp<qint64>(file.Size(), 0, kMaxAutorunBytes);
  QByteArray content(static_cast<qsizetype>(size), Qt::Uninitialized);
  const qint64 read = file.Read(content.data(), size);
  if (read <= 0) return {};
  content.truncate(static_cast<qsizetype>(read));
  const QString relative = AutoopenTarget(content);
  return relative.isEmpty() ? QString() : platform::ResolveFileInside(driveRoot, relative);
}

// Any kind ranked above kind::kNone counts, so this relies on the order of that enum.
bool IsThreatTarget(const QString& path) { return ClassifyExtension(path) > kind::kNone || IsLauncherName(path); }

bool NeutraliseLinuxAutorun(const QString& root, const QString& suffix, QStringList& threats) {
  bool found = false;
  for (const QStringView name : kLinuxAutorunNames) {
    const QString path = platform::JoinPath(root, name.toString());
    if (!AutorunPresent(path, suffix)) continue;
    found = true;
    threats.append(path);
    NeutraliseAutorun(path, path + suffix, suffix);
  }
  return found;
}

void CollectAutoopenTargets(const QString& root, const QString& suffix, QStringList& threats) {
  QStringList targets = LinuxAutorunTargets(root, suffix);
  // Targets of no threat kind are dropped before merging; LinuxAutorunTargets keeps them for the
  // signature check.
  targets.removeIf([](const QString& target) { return !IsThreatTarget(target); });
  MergeUnique(targets, threats);
}

QStringList LinuxAutorunTargets(const QString& root, const QString& suffix) {
  QStringList targets;
  for (const QStringView name : kLinuxAutorunNames) {
    if (IsAutoopenName(name)) AppendAutoopenTargets(root, platform::JoinPath(root, name.toString()), suffix, targets);
  }
  return targets;
}

}  // namespace pylondex
