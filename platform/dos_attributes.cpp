#include "platform/dos_attributes.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace pylondex::platform {

namespace {

constexpr long kMsdosMagic = 0x4d44;
constexpr long kNtfs3Magic = 0x7366746e;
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

bool WriteFatAttributes(int fd, quint32 attributes) {
  __u32 value = attributes;
  return ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &value) == 0;
}

}  // namespace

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
  if (magic == kMsdosMagic) return ReadFatAttributes(path);
  if (magic == kNtfs3Magic) {
    quint32 attributes = 0;
    if (::lgetxattr(path.constData(), kNtfsAttribute, &attributes, sizeof attributes) == sizeof attributes)
      return attributes;  // little-endian on every machine we build for
    return std::nullopt;
  }
  char buffer[256];
  const ssize_t size = ::lgetxattr(path.constData(), kSambaAttribute, buffer, sizeof buffer);
  if (size <= 0) return std::nullopt;
  return ParseDosAttribText(QByteArray(buffer, size));
}

bool WriteDosAttributesOf(int fd, quint32 attributes) {
  attributes &= kDosBits;
  struct statfs info {};
  const long magic = ::fstatfs(fd, &info) == 0 ? static_cast<long>(info.f_type) : 0;
  if (magic == kMsdosMagic) return WriteFatAttributes(fd, attributes);
  if (magic == kNtfs3Magic) {
    // ntfs3 keeps the DOS bits in the low bits of its attribute word; the rest stays as it was.
    quint32 current = 0;
    if (::fgetxattr(fd, kNtfsAttribute, &current, sizeof current) != sizeof current) return false;
    const quint32 value = (current & ~kDosBits) | attributes;
    return ::fsetxattr(fd, kNtfsAttribute, &value, sizeof value, 0) == 0;
  }
  char text[16];
  const int length = std::snprintf(text, sizeof text, "0x%x", attributes);
  return ::fsetxattr(fd, kSambaAttribute, text, static_cast<size_t>(length), 0) == 0;
}

}  // namespace pylondex::platform
