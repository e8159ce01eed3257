#pragma once
// The DOS attributes (read-only, hidden, system, archive) of a file, where the file system keeps them:
// vfat's own attribute ioctls, ntfs3's "system.ntfs_attrib", else Samba's "user.DOSATTRIB" text.
#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace pylondex::platform {

// The file system's magic number (statfs), 0 when it can't be had.
long FileSystemMagic(const QByteArray& nativePath);
// The stored attributes, or nothing when the file system keeps none for this file.
std::optional<quint32> ReadDosAttributes(const QByteArray& nativePath);
// The same, for a file on a file system whose magic number is already known.
std::optional<quint32> ReadDosAttributes(const QByteArray& nativePath, long fileSystemMagic);
// Stores the DOS bits (0x27 of them) of the file open as `fd`; false when the file system can't
// keep them.
bool WriteDosAttributesOf(int fd, quint32 attributes);

// Samba's text form: "0x22", possibly followed by a NUL and binary data.
std::optional<quint32> ParseDosAttribText(const QByteArray& value);

}  // namespace pylondex::platform
