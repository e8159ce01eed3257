#pragma once
// The DOS attributes (read-only, hidden, system, archive) of a file, where the file system keeps them:
// the FAT attribute ioctls (vfat, and exFAT on newer kernels), "system.ntfs_attrib" (ntfs3, and
// ntfs-3g through FUSE), else Samba's "user.DOSATTRIB" text.
#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <span>
#include <string_view>

namespace pylondex::platform {

enum class DosAttributeStore {
  FatIoctl,    // FAT_IOCTL_GET_ATTRIBUTES / FAT_IOCTL_SET_ATTRIBUTES
  NtfsXattr,   // "system.ntfs_attrib", the attribute word in little-endian order
  SambaXattr,  // "user.DOSATTRIB" in Samba's text form
};

// The places to ask, first to last, on a file system with this magic number; the first that answers
// holds the file's attributes.
std::span<const DosAttributeStore> DosAttributeStoresFor(long fileSystemMagic);

// The file system's magic number (statfs), 0 when it can't be had.
long FileSystemMagic(const QByteArray& nativePath);
// The stored attributes, or nothing when the file system keeps none for this file.
std::optional<quint32> ReadDosAttributes(const QByteArray& nativePath);
// The same, for a file on a file system whose magic number is already known.
std::optional<quint32> ReadDosAttributes(const QByteArray& nativePath, long fileSystemMagic);
// The same, for the entry `name` (one name) of the folder open as `folderFd`: the entry is reached
// through the descriptor, so no path is looked up again, and a symbolic link is never followed.
std::optional<quint32> ReadDosAttributesAt(int folderFd, std::string_view name, long fileSystemMagic);
// Stores the DOS bits (0x27 of them) of the file open as `fd` where they are read from; false when
// the file system can't keep them. The magic number, when given, stands for the file system's own.
bool WriteDosAttributesOf(int fd, quint32 attributes);
bool WriteDosAttributesOf(int fd, quint32 attributes, long fileSystemMagic);

// Tests: the NTFS attribute word is kept under this extended attribute's name instead (a "user."
// name, which file systems without NTFS can hold); empty goes back to "system.ntfs_attrib".
void SetNtfsAttributeNameForTesting(const QByteArray& name);

// Samba's text form: "0x22", possibly followed by a NUL and binary data.
std::optional<quint32> ParseDosAttribText(const QByteArray& value);

}  // namespace pylondex::platform
