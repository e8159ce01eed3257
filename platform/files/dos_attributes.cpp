#include "platform/files/dos_attributes.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

// A file named by its path (a final symbolic link not followed), by a name in an open folder, or by
// an open descriptor: reading goes by name, which costs no open for each entry of a large folder;
// writing goes by descriptor, so nothing swapped in under the name meanwhile is changed.
struct FileRef {
  const char* path = nullptr;
  int fd = -1;
  int folderFd = -1;  // with `path` as a name in this folder
};

// getxattrat(2), Linux 6.13 on: an attribute of a name in an open folder in one call. The number is
// the same on the 64-bit machines we build for; elsewhere, and on older kernels, the entry is named
// through the descriptor's /proc link instead.
#if defined(__x86_64__) || defined(__aarch64__) || defined(__riscv)
constexpr long kGetXattrAt = 464;
#else
constexpr long kGetXattrAt = -1;
#endif
struct XattrArgs {
  quint64 value;
  quint32 size;
  quint32 flags;
};
std::atomic<bool> getXattrAtMissing{kGetXattrAt < 0};

ssize_t GetAttributeAt(int folderFd, const char* name, const char* attribute, void* value, size_t size) {
  if (!getXattrAtMissing.load(std::memory_order_relaxed)) {
    XattrArgs args{reinterpret_cast<quint64>(value), static_cast<quint32>(size), 0};
    const long got = ::syscall(kGetXattrAt, folderFd, name, AT_SYMLINK_NOFOLLOW, attribute, &args, sizeof args);
    if (got >= 0 || errno != ENOSYS) return got;
    getXattrAtMissing.store(true, std::memory_order_relaxed);
  }
  const std::string viaFolder = "/proc/self/fd/" + std::to_string(folderFd) + '/' + name;
  return ::lgetxattr(viaFolder.c_str(), attribute, value, size);
}

ssize_t GetAttribute(FileRef file, const char* name, void* value, size_t size) {
  if (file.fd >= 0) return ::fgetxattr(file.fd, name, value, size);
  if (file.folderFd >= 0) return GetAttributeAt(file.folderFd, file.path, name, value, size);
  return ::lgetxattr(file.path, name, value, size);
}

bool SetAttribute(FileRef file, const char* name, const void* value, size_t size) {
  return (file.fd >= 0 ? ::fsetxattr(file.fd, name, value, size, 0) : ::lsetxattr(file.path, name, value, size, 0)) == 0;
}

// The FAT calls need a descriptor; a path is opened for the call alone.
template <typename Call>
bool WithDescriptor(FileRef file, Call call) {
  if (file.fd >= 0) return call(file.fd);
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int fd = file.folderFd >= 0 ? ::openat(file.folderFd, file.path, kFlags) : ::open(file.path, kFlags);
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

namespace {

std::optional<quint32> ReadFirstStore(FileRef file, long magic) {
  for (const DosAttributeStore store : DosAttributeStoresFor(magic)) {
    if (const std::optional<quint32> attributes = ReadFrom(store, file)) return attributes;
  }
  return std::nullopt;
}

}  // namespace

std::optional<quint32> ReadDosAttributes(const QByteArray& path, long magic) {
  return ReadFirstStore({path.constData(), -1, -1}, magic);
}

std::optional<quint32> ReadDosAttributesAt(int folderFd, std::string_view name, long magic) {
  if (folderFd < 0 || name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const std::string terminated(name);  // a listed name may hold no NUL: it ends the name for the system
  if (terminated.size() != std::strlen(terminated.c_str())) return std::nullopt;
  return ReadFirstStore({terminated.c_str(), -1, folderFd}, magic);
}

bool WriteDosAttributesOf(int fd, quint32 attributes) {
  struct statfs info {};
  return WriteDosAttributesOf(fd, attributes, ::fstatfs(fd, &info) == 0 ? static_cast<long>(info.f_type) : 0);
}

bool WriteDosAttributesOf(int fd, quint32 attributes, long magic) {
  attributes &= kDosBits;
  const FileRef file{nullptr, fd, -1};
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
