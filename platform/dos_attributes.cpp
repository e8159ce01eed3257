#include "platform/dos_attributes.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace pylondex::platform {

namespace {

constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfs3Magic = 0x7366746e;
constexpr long kFuseMagic = 0x65735546;
constexpr quint32 kDosBits = 0x27;  // read-only, hidden, system, archive
constexpr const char* kSambaAttribute = "user.DOSATTRIB";
constexpr const char* kNtfsAttribute = "system.ntfs_attrib";

std::optional<quint32> ReadFatAttributes(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  __u32 attributes = 0;
  const int result = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes);
  ::close(fd);
  if (result != 0) return std::nullopt;
  return attributes;
}

bool WriteFatAttributes(const QByteArray& path, quint32 attributes) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  __u32 value = attributes;
  const int result = ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &value);
  ::close(fd);
  return result == 0;
}

std::optional<quint32> ReadNtfsAttributes(const QByteArray& path) {
  quint32 attributes = 0;
  if (::lgetxattr(path.constData(), kNtfsAttribute, &attributes, sizeof attributes) != sizeof attributes)
    return std::nullopt;
  return attributes;  // little-endian on every machine we build for
}

bool WriteNtfsAttributes(const QByteArray& path, quint32 attributes) {
  return ::lsetxattr(path.constData(), kNtfsAttribute, &attributes, sizeof attributes, 0) == 0;
}

std::optional<quint32> ReadSambaAttributes(const QByteArray& path) {
  char buffer[256];
  const ssize_t size = ::lgetxattr(path.constData(), kSambaAttribute, buffer, sizeof buffer);
  if (size <= 0) return std::nullopt;
  return ParseDosAttribText(QByteArray(buffer, size));
}

bool WriteSambaAttributes(const QByteArray& path, quint32 attributes) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "0x%x", attributes);
  return ::lsetxattr(path.constData(), kSambaAttribute, text, static_cast<size_t>(length), 0) == 0;
}

std::optional<quint32> ReadFrom(DosAttributeStore store, const QByteArray& path) {
  switch (store) {
    case DosAttributeStore::FatIoctl: return ReadFatAttributes(path);
    case DosAttributeStore::NtfsXattr: return ReadNtfsAttributes(path);
    case DosAttributeStore::SambaXattr: return ReadSambaAttributes(path);
  }
  return std::nullopt;
}

bool WriteTo(DosAttributeStore store, const QByteArray& path, quint32 attributes) {
  switch (store) {
    case DosAttributeStore::FatIoctl: return WriteFatAttributes(path, attributes);
    case DosAttributeStore::NtfsXattr: return WriteNtfsAttributes(path, attributes);
    case DosAttributeStore::SambaXattr: return WriteSambaAttributes(path, attributes);
  }
  return false;
}

}  // namespace

std::span<const DosAttributeStore> DosAttributeStoresFor(long magic) {
  static constexpr std::array kFat = {DosAttributeStore::FatIoctl};
  static constexpr std::array kNtfs = {DosAttributeStore::NtfsXattr};
  // A FUSE file system can be anything: ntfs-3g answers the NTFS attribute word, others may keep
  // Samba's text.
  static constexpr std::array kFuse = {DosAttributeStore::NtfsXattr, DosAttributeStore::SambaXattr};
  static constexpr std::array kSamba = {DosAttributeStore::SambaXattr};
  // exFAT answers the FAT attribute calls on newer kernels; on older ones nothing tells.
  if (magic == kMsdosMagic || magic == kExfatMagic) return kFat;
  if (magic == kNtfs3Magic) return kNtfs;
  if (magic == kFuseMagic) return kFuse;
  return kSamba;
}

long FileSystemMagic(const QByteArray& path) {
  struct statfs info {};
  if (::statfs(path.constData(), &info) != 0) return 0;
  return static_cast<long>(info.f_type);
}

std::optional<quint32> ParseDosAttribText(const QByteArray& value) {
  const qsizetype end = value.indexOf('\0');
  const QByteArray text = (end >= 0 ? value.left(end) : value).trimmed();
  if (!text.startsWith("0x") && !text.startsWith("0X")) return std::nullopt;
  bool ok = false;
  const quint32 attributes = text.mid(2).toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return attributes;
}

std::optional<quint32> ReadDosAttributes(const QByteArray& path) { return ReadDosAttributes(path, FileSystemMagic(path)); }

std::optional<quint32> ReadDosAttributes(const QByteArray& path, long magic) {
  for (const DosAttributeStore store : DosAttributeStoresFor(magic)) {
    if (const std::optional<quint32> attributes = ReadFrom(store, path)) return attributes;
  }
  return std::nullopt;
}

bool WriteDosAttributes(const QByteArray& path, quint32 attributes) {
  return WriteDosAttributes(path, attributes, FileSystemMagic(path));
}

bool WriteDosAttributes(const QByteArray& path, quint32 attributes, long magic) {
  attributes &= kDosBits;
  for (const DosAttributeStore store : DosAttributeStoresFor(magic)) {
    // Samba's text can be made where there was none; the file system's own word is written only
    // where it answers, keeping its bits other than the DOS ones, so reads find what was written.
    if (store == DosAttributeStore::SambaXattr) return WriteTo(store, path, attributes);
    const std::optional<quint32> current = ReadFrom(store, path);
    if (current) return WriteTo(store, path, (*current & ~kDosBits) | attributes);
  }
  return false;
}

}  // namespace pylondex::platform
