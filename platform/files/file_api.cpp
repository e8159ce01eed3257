#include "platform/files/file_api.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include <QStringList>

#include "platform/files/dos_attributes.h"
#include "platform/files/folder_listing.h"
#include "platform/files/native_path.h"

namespace pylondex::platform {

namespace {

bool LStat(const QString& path, struct stat& info) { return ::lstat(NativePath(path).constData(), &info) == 0; }

bool IsAscii(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The entry of `folder` whose name equals `name` without regard to case; empty when none does.
// An ASCII name is compared as bytes with the entries that can match only, which spares decoding
// every name of a large folder.
QString FindNameNoCase(const QString& folder, const QString& name) {
  FolderListing scratch;
  const FolderListing* listing = ListingOf(NativePath(folder), scratch);
  if (!listing) return {};
  const QByteArray wanted = NativePath(name);
  const std::string_view wantedBytes(wanted.constData(), static_cast<size_t>(wanted.size()));
  QString found;
  // Several spellings may exist side by side: the first in sorted order is taken, so it's stable.
  const auto take = [&](std::string_view bytes) {
    const QString candidate = DecodeFileName(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (found.isEmpty() || candidate < found) found = candidate;
  };
  if (IsAscii(wantedBytes)) {
    listing->ForEachNamedNoCase(wantedBytes, [&](const FolderListing::Entry& entry) {
      take(listing->Name(entry));
      return true;
    });
    return found;
  }
  for (const FolderListing::Entry& entry : listing->Entries()) {
    const std::string_view bytes = listing->Name(entry);
    if (DecodeFileName(bytes.data(), static_cast<qsizetype>(bytes.size())).compare(name, Qt::CaseInsensitive) == 0)
      take(bytes);
  }
  return found;
}

// A name of a folder this thread has listed already (see ScopedListingCache): its path as the
// folder spells it (empty when the folder holds no such name) and its type, answered from the
// listing without asking the disk again. Nothing when the folder isn't listed, or the path is not
// a plain folder and name.
struct ListedName {
  QString path;
  unsigned char type = DT_UNKNOWN;
};
std::optional<ListedName> FindInListedFolder(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash <= 0 || path.contains(QLatin1String("//"))) return std::nullopt;
  const QString folder = path.left(slash);
  const QString name = path.mid(slash + 1);
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return std::nullopt;
  const FolderListing* listing = ListingInCache(NativePath(folder));
  if (!listing) return std::nullopt;
  const auto typeOf = [listing](const QByteArray& bytes) {
    const std::string_view wanted(bytes.constData(), static_cast<size_t>(bytes.size()));
    unsigned char type = DT_UNKNOWN;
    bool found = false;
    listing->ForEachNamedNoCase(wanted, [&](const FolderListing::Entry& entry) {
      if (listing->Name(entry) != wanted) return true;
      type = entry.type;
      found = true;
      return false;
    });
    return found ? std::optional<unsigned char>(type) : std::nullopt;
  };
  if (const std::optional<unsigned char> type = typeOf(NativePath(name))) return ListedName {path, *type};
  const QString match = FindNameNoCase(folder, name);
  if (match.isEmpty()) return ListedName {};
  return ListedName {JoinPath(folder, match), typeOf(NativePath(match)).value_or(DT_UNKNOWN)};
}

QString FileNameOfPath(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The DOS bits the file system keeps for the file; where it keeps none, a leading dot means hidden.
quint32 DosBits(const std::optional<quint32>& stored, const QString& name) {
  if (stored) return *stored & (attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive);
  return name.startsWith(QLatin1Char('.')) ? attr::kHidden : 0;
}

}  // namespace

quint32 GetFileAttributes(const QString& path) {
  const QByteArray native = NativePath(path);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0) return attr::kInvalid;
  if (S_ISLNK(info.st_mode)) return attr::kReparsePoint;

  quint32 attributes = S_ISDIR(info.st_mode) ? attr::kDirectory : 0;
  attributes |= DosBits(ReadDosAttributes(native), FileNameOfPath(path));
  if (!S_ISDIR(info.st_mode) && !(info.st_mode & S_IWUSR)) attributes |= attr::kReadOnly;
  return attributes == 0 ? attr::kNormal : attributes;
}

FolderAttributes::FolderAttributes(const QString& folder)
    : folder_(folder), fileSystemMagic_(FileSystemMagic(NativePath(folder))) {}

quint32 FolderAttributes::Of(const FolderEntry& entry) const {
  if (entry.isSymlink) return attr::kReparsePoint;
  quint32 attributes = entry.isDirectory ? attr::kDirectory : 0;
  attributes |= DosBits(ReadDosAttributes(NativePath(JoinPath(folder_, entry.name)), fileSystemMagic_), entry.name);
  return attributes == 0 ? attr::kNormal : attributes;
}

bool IsHiddenEntry(int folderFd, std::string_view name, long fileSystemMagic) {
  if (const std::optional<quint32> stored = ReadDosAttributesAt(folderFd, name, fileSystemMagic))
    return *stored & attr::kHidden;
  return !name.empty() && name.front() == '.';
}

bool SetFileAttributes(const QString& path, quint32 attributes) {
  const QByteArray native = NativePath(path);
  struct stat info {};
  // Only files and folders are opened: opening a device or a FIFO can have effects of its own.
  if (::lstat(native.constData(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) return false;
  const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool set = SetAttributesOf(fd, attributes);
  ::close(fd);
  return set;
}

bool SetAttributesOf(int fd, quint32 attributes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  if (attributes == attr::kNormal) attributes = 0;
  const bool readOnly = attributes & attr::kReadOnly;
  if (!S_ISDIR(info.st_mode)) {
    const mode_t mode = readOnly ? (info.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (info.st_mode | S_IWUSR);
    if (mode != info.st_mode && ::fchmod(fd, mode & 07777) != 0) return false;
  }
  const quint32 dosBits = attributes & (attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive);
  if (WriteDosAttributesOf(fd, dosBits)) return true;
  // Where the file system keeps no DOS attributes, clearing them has nothing to clear.
  return (dosBits & (attr::kHidden | attr::kSystem)) == 0;
}

QString FindPath(const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return {};
  if (const std::optional<ListedName> listed = FindInListedFolder(path)) return listed->path;
  struct stat info {};
  if (LStat(path, info)) return path;

  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return QStringLiteral("/");
  // Most names looked for are missing, or differ in case only in their last name: when the folder
  // holding it exists as written, only that last name is looked for.
  QString current = QLatin1Char('/') + parts.mid(0, parts.size() - 1).join(QLatin1Char('/'));
  qsizetype resolved = parts.size() - 1;
  if (!LStat(current, info)) {
    current.clear();
    resolved = 0;
  }
  for (qsizetype i = resolved; i < parts.size(); ++i) {
    const QString parent = current.isEmpty() ? QStringLiteral("/") : current;
    QString next = JoinPath(parent, parts[i]);
    // The whole path, when written plainly, was looked up first: its last name is missing as written.
    if ((i + 1 == parts.size() && next == path) || !LStat(next, info)) {
      const QString match = FindNameNoCase(parent, parts[i]);
      if (match.isEmpty()) return {};
      next = JoinPath(parent, match);
    }
    current = next;
  }
  return current;
}

bool FileExists(const QString& path) {
  if (path.isEmpty()) return false;
  if (const std::optional<ListedName> listed = FindInListedFolder(path)) {
    if (listed->path.isEmpty()) return false;
    if (listed->type != DT_UNKNOWN) return listed->type != DT_DIR && listed->type != DT_LNK;
  }
  const QString found = FindPath(path);
  struct stat info {};
  // A symbolic link is never taken for the file it points to.
  return !found.isEmpty() && LStat(found, info) && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode);
}

bool FileNameOf(const QString& path, QString& out) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) {
    out.clear();
    return false;
  }
  out = path.mid(slash + 1);
  return true;
}

bool RenamePath(const QString& from, const QString& to) {
  const QByteArray source = NativePath(from);
  const QByteArray target = NativePath(to);
  bool renamed = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0;
  if (!renamed && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without RENAME_NOREPLACE: check, then rename.
    struct stat info {};
    renamed = ::lstat(target.constData(), &info) != 0 && ::rename(source.constData(), target.constData()) == 0;
  }
  if (renamed) NoteRename(source, target);
  return renamed;
}

bool DeleteFile(const QString& path) {
  const QByteArray native = NativePath(path);
  if (::unlink(native.constData()) != 0) return false;
  NoteRemoval(native);
  return true;
}

bool ListFolder(const QString& folder, const std::function<bool(const FolderEntry&)>& onEntry) {
  FolderListing scratch;
  const FolderListing* listing = ListingOf(NativePath(folder), scratch);
  if (!listing) return false;
  for (const FolderListing::Entry& entry : listing->Entries()) {
    const std::string_view bytes = listing->Name(entry);
    FolderEntry item;
    item.name = DecodeFileName(bytes.data(), static_cast<qsizetype>(bytes.size()));
    item.isDirectory = entry.type == DT_DIR;
    item.isSymlink = entry.type == DT_LNK;
    if (!onEntry(item)) break;
  }
  return true;
}

QString ResolveFileInside(const QString& root, const QString& relativePath) {
  struct stat rootInfo {};
  if (root.isEmpty() || ::stat(NativePath(root).constData(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode)) return {};

  QStringList parts;
  for (const QString& part : QString(relativePath).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'))) {
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    // The system reads a name only up to a NUL: a name holding one would be checked as another file.
    if (part == QLatin1String("..") || part.contains(QLatin1Char(':')) || part.contains(QChar(u'\0'))) return {};
    parts.append(part);
  }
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
    if (info.st_dev != rootInfo.st_dev) return {};
    if (last ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode)) return {};
    current = next;
  }
  return current;
}

bool IsFileInside(const QString& root, const QString& path) {
  struct stat rootInfo {};
  if (root.isEmpty() || ::stat(NativePath(root).constData(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode)) return false;
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  if (!path.startsWith(prefix) || path.size() == prefix.size()) return false;

  const QStringList parts = path.mid(prefix.size()).split(QLatin1Char('/'));
  QString current = root;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QChar(u'\0')))
      return false;
    current = JoinPath(current, part);
    struct stat info {};
    if (!LStat(current, info) || info.st_dev != rootInfo.st_dev) return false;
    if (i + 1 == parts.size() ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode)) return false;
  }
  return true;
}

}  // namespace pylondex::platform
