#pragma once
// Files with the semantics the rest of the program expects: attributes, renames that never replace,
// and name lookups that ignore letter case on a case-sensitive file system.
#include <QString>

#include <functional>
#include <string_view>

namespace pylondex::platform {

namespace attr {
constexpr quint32 kReadOnly = 0x1;
constexpr quint32 kHidden = 0x2;
constexpr quint32 kSystem = 0x4;
constexpr quint32 kDirectory = 0x10;
constexpr quint32 kArchive = 0x20;
constexpr quint32 kNormal = 0x80;
constexpr quint32 kReparsePoint = 0x400;  // a symbolic link
constexpr quint32 kInvalid = 0xFFFFFFFF;
}  // namespace attr

// The attributes of a path, without following a final symbolic link; kInvalid when it can't be read.
// Hidden and system come from the file system's DOS attributes, else a leading dot means hidden;
// a file without its owner's write permission is read-only.
quint32 GetFileAttributes(const QString& path);
// kNormal clears read-only, hidden and system. Only files and folders: symbolic links, devices and
// FIFOs are refused.
bool SetFileAttributes(const QString& path, quint32 attributes);
// The same through a descriptor of the file, open for reading.
bool SetAttributesOf(int fd, quint32 attributes);

// The path as it exists, with each name in its real letter case; empty when nothing is there.
// Names match exactly first and then without regard to case. Absolute paths only.
QString FindPath(const QString& path);

// True when a file (not a folder, not a symbolic link) exists at the path, names matched without
// regard to case.
bool FileExists(const QString& path);

// The text after the last "/" of the path; false, with `out` empty, when there is none.
bool FileNameOf(const QString& path, QString& out);

// Renames a file or folder; never replaces an existing one.
bool RenamePath(const QString& from, const QString& to);
// Deletes a file (not a folder).
bool DeleteFile(const QString& path);

struct FolderEntry {
  QString name;
  bool isDirectory = false;
  bool isSymlink = false;
};
// Lists one folder, "." and ".." left out, in the file system's order; the callback answers false to
// stop. False when the folder can't be opened.
bool ListFolder(const QString& folder, const std::function<bool(const FolderEntry&)>& onEntry);

// The attributes of the entries of one listed folder, for folders with many entries: the file
// system is asked once for the whole folder, then one read per entry. Hidden, system, archive and
// read-only come from the DOS attributes only (the permission bits are not looked at).
class FolderAttributes {
 public:
  explicit FolderAttributes(const QString& folder);
  quint32 Of(const FolderEntry& entry) const;

 private:
  QString folder_;
  long fileSystemMagic_ = 0;
};

// Whether the entry `name` of the folder open as `folderFd` is hidden, by the rule of
// GetFileAttributes (the file system's DOS attributes, else a leading dot). The entry is reached
// through the descriptor and neither followed nor, save for FAT's attribute call, opened.
bool IsHiddenEntry(int folderFd, std::string_view name, long fileSystemMagic);

// A path given relative to a drive's root, with backslashes or slashes, resolved inside that root
// only: no "..", no drive letter, no NUL, no symbolic link on the way, no other file system. Names
// match without regard to case. Answers the full path of an existing regular file, or empty.
QString ResolveFileInside(const QString& root, const QString& relativePath);

// True when `path` names a regular file below `root`, reached through real folders only: no
// symbolic link on the way, nothing on another file system, no "." or "..", no NUL. Names are taken
// as written (exact letter case).
bool IsFileInside(const QString& root, const QString& path);

}  // namespace pylondex::platform
