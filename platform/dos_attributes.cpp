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

QByteArray& NtfsAttributeForTesting() {
  static QByteArray name;
  return name;
}
const char* NtfsAttribute() {
  const QByteArray& name = NtfsAttributeForTesting();
  return name.isEmpty() ? kNtfsAttribute : name.constData();
}

// A file named by its path (a final symbolic link not followed) or by an open descriptor: reading
// goes by path, which costs no open for each entry of a large folder; writing goes by descriptor,
// so nothing swapped in under the name meanwhile is changed.
struct FileRef {
  const char* path = nullptr;
  int fd = -1;
};

ssize_t GetAttribute(FileRef file, const char* name, void* value, size_t size) {
  return file.fd >= 0 ? ::fgetxattr(file.fd, name, value, size) : ::lgetxattr(file.path, name, value, size);
}

bool SetAttribute(FileRef file, const char* name, const void* value, size_t size) {
  return (file.fd >= 0 ? ::fsetxattr(file.fd, name, value, size, 0) : ::lsetxattr(file.path, name, value, size, 0)) == 0;
}

// The FAT calls need a descriptor; a path is opened for the call alone.
template <typename Call>
bool WithDescriptor(FileRef file, Call call) {
  if (file.fd >= 0) return call(file.fd);
  const int fd = ::open(file.path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = call(fd);
  ::close(fd);
  return done;
}

std::optional<quint32> ReadFrom(DosAttributeStore store, FileRef file) {
  switch (store) {
    case DosAttributeStore::FatIoctl: {
      __u32 attributes = 0;
      if (!WithDescriptor(file, [&](int fd) { return ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0; }))
        return std::nullopt;
      return attributes;
    }
    case DosAttributeStore::NtfsXattr: {
      quint32 attributes = 0;
      if (GetAttribute(file, NtfsAttribute(), &attributes, sizeof attributes) != sizeof attributes) return std::nullopt;
      return attributes;  // little-endian on every machine we build for
    }
    case DosAttributeStore::SambaXattr: {
      char buffer[256];
      const ssize_t size = GetAttribute(file, kSambaAttribute, buffer, sizeof buffer);
      if (size <= 0) return std::nullopt;
      return ParseDosAttribText(QByteArray(buffer, size));
    }
  }
  return std::nullopt;
}

bool WriteTo(DosAttributeStore store, FileRef file, quint32 attributes) {
  switch (store) {
    case DosAttributeStore::FatIoctl: {
      __u32 value = attributes;
      return WithDescriptor(file, [&](int fd) { return ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &value) == 0; });
    }
    case DosAttributeStore::NtfsXattr:
      return SetAttribute(file, NtfsAttribute(), &attributes, sizeof attributes);
    case DosAttributeStore::SambaXattr: {
      char text[16];
      const int length = std::snprintf(text, sizeof text, "0x%x", attributes);
      return SetAttribute(file, kSambaAttribute, text, static_cast<size_t>(length));
    }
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

void SetNtfsAttributeNameForTesting(const QByteArray& name) { NtfsAttributeForTesting() = name; }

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
    if (const std::optional<quint32> attributes = ReadFrom(store, {path.constData(), -1})) return attributes;
  }
  return std::nullopt;
}

bool WriteDosAttributesOf(int fd, quint32 attributes) {
  struct statfs info {};
  return WriteDosAttributesOf(fd, attributes, ::fstatfs(fd, &info) == 0 ? static_cast<long>(info.f_type) : 0);
}

bool WriteDosAttributesOf(int fd, quint32 attributes, long magic) {
  attributes &= kDosBits;
  const FileRef file{nullptr, fd};
  for (const DosAttributeStore store : DosAttributeStoresFor(magic)) {
    // Samba's text can be made where there was none; the file system's own word is written only
    // where it answers, keeping its bits other than the DOS ones, so reads find what was written.
    if (store == DosAttributeStore::SambaXattr) return WriteTo(store, file, attributes);
    const std::optional<quint32> current = ReadFrom(store, file);
    if (current) return WriteTo(store, file, (*current & ~kDosBits) | attributes);
  }
  return false;
}

}  // namespace pylondex::platform
