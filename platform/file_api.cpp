/*
 * Gives DOS-style file operations on a POSIX file system. Attributes are mapped onto lstat mode
 * bits and whatever ReadDosAttributes and WriteDosAttributes store; a path whose case doesn't
 * match the disk is found component by component through FindNameNoCase, which lists each folder
 * with ListFolder. ResolveFileInside uses the same lookup but confines the result to one root: no
 * "..", no step onto another device, no symlink on the way, and a regular file at the end.
 */
#include "platform/file_api.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QStringList>

#include "platform/dos_attributes.h"
#include "platform/native_path.h"

namespace pylondex::platform {

namespace {

bool LStat(const QString& path, struct stat& info) { return ::lstat(NativePath(path).constData(), &info) == 0; }

// The entry of `folder` whose name equals `name` without regard to case; empty when none does.
QString FindNameNoCase(const QString& folder, const QString& name) {
  QString found;
  ListFolder(folder, [&](const FolderEntry& entry) {
    if (entry.name.compare(name, Qt::CaseInsensitive) != 0) return true;
    // Several spellings may exist side by side: take the first in sorted order, so it's stable.
    if (found.isEmpty() || entry.name < found) found = entry.name;
    return true;
  });
  return found;
}

// Without a slash lastIndexOf gives -1, and the whole path is the name.
QString FileNameOfPath(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

}  // namespace

quint32 GetFileAttributes(const QString& path) {
  const QByteArray native = NativePath(path);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0) return attr::kInvalid;
  // A symlink reports only the reparse point, none of its target's attributes.
  if (S_ISLNK(info.st_mode)) return attr::kReparsePoint;

  quint32 attributes = S_ISDIR(info.st_mode) ? attr::kDirectory : 0;
  if (const std::optional<quint32> dos = ReadDosAttributes(native)) {
    // Only the four DOS bits come from the stored value; the directory bit comes from the mode.
    attributes |= *dos & (attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive);
  } else if (FileNameOfPath(path).startsWith(QLatin1Char('.'))) {
    attributes |= attr::kHidden;
  }
  // Read-only is added when the owner can't write, whatever the stored bits say.
  if (!S_ISDIR(info.st_mode) && !(info.st_mode & S_IWUSR)) attributes |= attr::kReadOnly;
  // No bit at all is reported as kNormal.
  return attributes == 0 ? attr::kNormal : attributes;
}

bool SetFileAttributes(const QString& path, quint32 attributes) {
  const QByteArray native = NativePath(path);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
  if (attributes == attr::kNormal) attributes = 0;

  const bool readOnly = attributes & attr::kReadOnly;
  if (!S_ISDIR(info.st_mode)) {
    // Setting read-only clears all three write bits; clearing it adds only the owner's: 0644
    // becomes 0444, 0444 becomes 0644.
    const mode_t mode = readOnly ? (info.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (info.st_mode | S_IWUSR);
    // 07777 keeps permissions, setuid, setgid and sticky, and drops the file type bits.
    if (mode != info.st_mode && ::chmod(native.constData(), mode & 07777) != 0) return false;
  }
  const quint32 dosBits = attributes & (attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive);
  // Read-only already lives in the mode, so without a DOS store the call fails only when hidden or
  // system was asked for.
  if (WriteDosAttributes(native, dosBits)) return true;
  // Where the file system keeps no DOS attributes, clearing them has nothing to clear.
  return (dosBits & (attr::kHidden | attr::kSystem)) == 0;
}

QString FindPath(const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return {};
  struct stat info {};
  // An exact match is returned as given, without listing any folder.
  if (LStat(path, info)) return path;

  QString current;
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    const QString parent = current.isEmpty() ? QStringLiteral("/") : current;
    QString next = JoinPath(parent, part);
    // On a miss the parent is listed and its case-insensitive match used: "/Media/usb" finds
    // "/media/usb" when only that exists.
    if (!LStat(next, info)) {
      const QString match = FindNameNoCase(parent, part);
      if (match.isEmpty()) return {};
      next = JoinPath(parent, match);
    }
    current = next;
  }
  // "/" splits into no parts and comes back as "/".
  return current.isEmpty() ? QStringLiteral("/") : current;
}

bool RenamePath(const QString& from, const QString& to) {
  const QByteArray source = NativePath(from);
  const QByteArray target = NativePath(to);
  // RENAME_NOREPLACE makes the call fail when the target exists.
  if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
  // Only EINVAL and ENOSYS, the flag not being supported, lead to the fallback; an existing target
  // and every other error fail.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: check, then rename.
  struct stat info {};
  if (::lstat(target.constData(), &info) == 0) return false;
  return ::rename(source.constData(), target.constData()) == 0;
}

bool DeleteFile(const QString& path) { return ::unlink(NativePath(path).constData()) == 0; }

bool ListFolder(const QString& folder, const std::function<bool(const FolderEntry&)>& onEntry) {
  DIR* dir = ::opendir(NativePath(folder).constData());
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    // Skips "." and ".." only; other dot names such as ".x" are listed.
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    FolderEntry item;
    item.name = DecodeFileName(name, static_cast<qsizetype>(strlen(name)));
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      // Without a type from readdir, fstatat on the open folder decides without following links;
      // if that fails too, the entry is neither folder nor link.
      if (::fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0)
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    }
    item.isDirectory = type == DT_DIR;
    item.isSymlink = type == DT_LNK;
    // A false from the callback ends the listing, yet the result stays true: true means only that
    // the folder could be opened.
    if (!onEntry(item)) break;
  }
  ::closedir(dir);
  return true;
}

QString ResolveFileInside(const QString& root, const QString& relativePath) {
  struct stat rootInfo {};
  // The root itself is stat'ed through links and must be an existing folder.
  if (root.isEmpty() || ::stat(NativePath(root).constData(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode)) return {};

  QStringList parts;
  // Backslashes count as separators: "Docs\a.txt" gives the parts "Docs" and "a.txt".
  for (const QString& part : QString(relativePath).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'))) {
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    // One ".." or one part with a colon rejects the whole path.
    if (part == QLatin1String("..") || part.contains(QLatin1Char(':'))) return {};
    parts.append(part);
  }
  // A path of only separators and dots names nothing.
  if (parts.isEmpty()) return {};

  QString current = root;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    QString next = JoinPath(current, parts[i]);
    struct stat info {};
    if (!LStat(next, info)) {
      const QString match = FindNameNoCase(current, parts[i]);
      if (match.isEmpty()) return {};
      next = JoinPath(current, match);
      if (!LStat(next, info)) return {};
    }
    // A part on another device, such as a mount inside the root, is refused.
    if (info.st_dev != rootInfo.st_dev) return {};
    // lstat doesn't follow links, so a symlink fails both tests; every part but the last must be a
    // folder, the last a regular file.
    if (last ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode)) return {};
    current = next;
  }
  return current;
}

}  // namespace pylondex::platform
