#include "platform/files/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace pylondex::platform {

namespace {

struct Cache {
  std::map<QByteArray, FolderListing> listings;
};
thread_local Cache* activeCache = nullptr;
// A batch of a thousand entries or so: few reads for a large folder, and its first entries early.
constexpr size_t kListingBufferSize = 32 * 1024;

QByteArray WithoutTrailingSlash(QByteArray folder) {
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  return folder;
}

}  // namespace

bool FolderListing::Read(const QByteArray& nativeFolder) {
  const int fd = ::open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = Read(fd);
  ::close(fd);
  return read;
}

bool FolderListing::Read(int folderFd, const AfterRead& afterRead) {
  names_.clear();
  entries_.clear();
  lengths_.clear();
  if (folderFd < 0 || ::lseek(folderFd, 0, SEEK_SET) < 0) return false;
  std::vector<char> buffer(kListingBufferSize);
  for (;;) {
    // A read error (a drive pulled out) ends the listing with what was read of it.
    const ssize_t size = ::getdents64(folderFd, buffer.data(), buffer.size());
    if (size <= 0) break;
    const size_t firstNew = entries_.size();
    // Room for the batch's names at once (each record is longer than its name), growing as a
    // string grows, so that a large folder's names are copied few times.
    const size_t needed = names_.size() + static_cast<size_t>(size);
    if (names_.capacity() < needed) names_.reserve(std::max(needed, 2 * names_.capacity()));
    for (ssize_t offset = 0; offset < size;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.data() + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
          type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
      }
      Add(name, std::strlen(name), type);
    }
    if (afterRead) afterRead(*this, firstNew, false);
  }
  if (afterRead) afterRead(*this, entries_.size(), true);
  return true;
}

void FolderListing::Add(const char* name, size_t length, unsigned char type) {
  entries_.push_back({static_cast<uint32_t>(names_.size()), static_cast<uint32_t>(length), type});
  names_.append(name, length);
  lengths_.push_back(LengthByte(length));
}

void FolderListing::Rename(std::string_view from, std::string_view to) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    if (Name(entry) != from) continue;
    entry.offset = static_cast<uint32_t>(names_.size());
    entry.length = static_cast<uint32_t>(to.size());
    names_.append(to);
    lengths_[i] = LengthByte(to.size());
    return;
  }
}

void FolderListing::Remove(std::string_view name) {
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (Name(entries_[i]) == name) continue;
    entries_[kept] = entries_[i];
    lengths_[kept] = lengths_[i];
    ++kept;
  }
  entries_.resize(kept);
  lengths_.resize(kept);
}

ScopedListingCache::ScopedListingCache() {
  if (activeCache) return;
  activeCache = new Cache;
  owner_ = true;
}

ScopedListingCache::~ScopedListingCache() {
  if (!owner_) return;
  delete activeCache;
  activeCache = nullptr;
}

namespace {

// The listing from this thread's cache, else read by `read` (into the cache while one is active).
template <typename Read>
const FolderListing* CachedListing(const QByteArray& nativeFolder, FolderListing& scratch, Read read) {
  if (!activeCache) return read(scratch) ? &scratch : nullptr;
  const QByteArray key = WithoutTrailingSlash(nativeFolder);
  auto it = activeCache->listings.find(key);
  if (it != activeCache->listings.end()) return &it->second;
  FolderListing listing;
  if (!read(listing)) return nullptr;
  return &activeCache->listings.emplace(key, std::move(listing)).first->second;
}

}  // namespace

const FolderListing* ListingOf(const QByteArray& nativeFolder, FolderListing& scratch) {
  return CachedListing(nativeFolder, scratch, [&](FolderListing& listing) { return listing.Read(nativeFolder); });
}

const FolderListing* ListingOf(const QByteArray& nativeFolder, int folderFd, FolderListing& scratch,
                               const FolderListing::AfterRead& afterRead) {
  return CachedListing(nativeFolder, scratch,
                       [&](FolderListing& listing) { return listing.Read(folderFd, afterRead); });
}

namespace {

// The folder and the name of a path; the folder is empty when the path has no slash.
std::pair<QByteArray, QByteArray> Split(const QByteArray& path) {
  const QByteArray trimmed = WithoutTrailingSlash(path);
  const qsizetype slash = trimmed.lastIndexOf('/');
  if (slash < 0) return {};
  return {slash == 0 ? QByteArray("/") : trimmed.left(slash), trimmed.mid(slash + 1)};
}

std::string_view View(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

}  // namespace

void NoteRename(const QByteArray& nativeFrom, const QByteArray& nativeTo) {
  if (!activeCache) return;
  const auto [fromFolder, fromName] = Split(nativeFrom);
  const auto [toFolder, toName] = Split(nativeTo);
  auto source = activeCache->listings.find(fromFolder);
  if (fromFolder == toFolder) {
    if (source != activeCache->listings.end()) source->second.Rename(View(fromName), View(toName));
    return;
  }
  // Between folders: the type of the moved entry is not known here, so read both again when asked.
  if (source != activeCache->listings.end()) activeCache->listings.erase(source);
  activeCache->listings.erase(toFolder);
}

void NoteRemoval(const QByteArray& nativePath) {
  if (!activeCache) return;
  const auto [folder, name] = Split(nativePath);
  auto it = activeCache->listings.find(folder);
  if (it != activeCache->listings.end()) it->second.Remove(View(name));
}

}  // namespace pylondex::platform
