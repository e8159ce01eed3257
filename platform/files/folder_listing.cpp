#include "platform/files/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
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

void FolderListing::Clear() {
  used_ = 0;
  entries_.clear();
  keys_.clear();
}

size_t FolderListing::Room() const { return capacity_ + entries_.capacity() * sizeof(Entry) + keys_.capacity(); }

bool FolderListing::Read(int folderFd, const AfterRead& afterRead) {
  Clear();
  if (folderFd < 0 || ::lseek(folderFd, 0, SEEK_SET) < 0) return false;
  for (;;) {
    // The system's records land right after those read before: each entry points at the name
    // inside its record, so that no name is copied on its own.
    // Offsets are kept in 32 bits: a folder whose records would pass 4 GiB is listed that far.
    if (used_ > UINT32_MAX - kListingBufferSize) break;
    char* const batch = MakeRoom(kListingBufferSize);
    // A read error (a drive pulled out) ends the listing with what was read of it.
    const ssize_t size = ::getdents64(folderFd, batch, kListingBufferSize);
    if (size <= 0) break;
    const size_t batchStart = used_;
    used_ += static_cast<size_t>(size);
    const size_t firstNew = entries_.size();
    // Room for the batch's entries at once (no record is shorter than 24 bytes), growing as a
    // vector grows.
    const size_t most = firstNew + static_cast<size_t>(size) / 24 + 1;
    if (entries_.capacity() < most) {
      entries_.reserve(std::max(most, 2 * entries_.capacity()));
      keys_.reserve(entries_.capacity());
    }
    for (size_t offset = 0; offset < static_cast<size_t>(size);) {
      const char* const record = batch + offset;
      unsigned short recordLength = 0;
      unsigned char type = DT_UNKNOWN;
      std::memcpy(&recordLength, record + offsetof(struct dirent64, d_reclen), sizeof recordLength);
      std::memcpy(&type, record + offsetof(struct dirent64, d_type), sizeof type);
      const size_t nameAt = offset + offsetof(struct dirent64, d_name);
      offset += recordLength;
      if (recordLength == 0) break;
      const char* name = batch + nameAt;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
          type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
      }
      const size_t length = std::strlen(name);
      entries_.push_back({static_cast<uint32_t>(batchStart + nameAt), static_cast<uint32_t>(length), type, 0});
      keys_.push_back(KeyOf({name, length}));
    }
    if (afterRead) afterRead(*this, firstNew, false);
  }
  if (afterRead) afterRead(*this, entries_.size(), true);
  return true;
}

char* FolderListing::MakeRoom(size_t more) {
  if (capacity_ - used_ < more) {
    // Growing as a string grows, so that a large folder's records are copied few times.
    const size_t capacity = std::max(used_ + more, 2 * capacity_);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (used_ > 0) std::memcpy(grown.get(), names_.get(), used_);
    names_ = std::move(grown);
    capacity_ = capacity;
  }
  return names_.get() + used_;
}

bool FolderListing::EqualAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

void FolderListing::Rename(std::string_view from, std::string_view to) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    if (Name(entry) != from) continue;
    std::memcpy(MakeRoom(to.size()), to.data(), to.size());
    entry.offset = static_cast<uint32_t>(used_);
    entry.length = static_cast<uint32_t>(to.size());
    entry.note = 0;
    used_ += to.size();
    keys_[i] = KeyOf(to);
    return;
  }
}

void FolderListing::Remove(std::string_view name) {
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (Name(entries_[i]) == name) continue;
    entries_[kept] = entries_[i];
    keys_[kept] = keys_[i];
    ++kept;
  }
  entries_.resize(kept);
  keys_.resize(kept);
}

ScopedListingCache::ScopedListingCache() {
  if (activeCache) return;
  activeCache = new Cache;
  owner_ = true;
}

namespace {

// Listings a cache is done with, kept with their room for the next cache on any thread: fresh
// memory costs a page fault for each page, which on a large folder costs more than reading the
// folder itself. What is kept is bounded.
struct SpareListings {
  std::mutex mutex;
  std::vector<FolderListing> listings;  // under mutex
  size_t room = 0;                      // under mutex
};
constexpr size_t kSpareRoom = 4 * 1024 * 1024;
constexpr size_t kSpareListings = 8;

SpareListings& Spares() {
  static SpareListings spares;
  return spares;
}

// The spare listing with the most room, or a new one.
FolderListing TakeSpare() {
  SpareListings& spares = Spares();
  const std::lock_guard lock(spares.mutex);
  if (spares.listings.empty()) return {};
  auto largest = std::max_element(spares.listings.begin(), spares.listings.end(),
                                  [](const FolderListing& a, const FolderListing& b) { return a.Room() < b.Room(); });
  FolderListing listing = std::move(*largest);
  spares.listings.erase(largest);
  spares.room -= listing.Room();
  return listing;
}

void KeepSpare(FolderListing listing) {
  listing.Clear();
  SpareListings& spares = Spares();
  const std::lock_guard lock(spares.mutex);
  if (spares.listings.size() >= kSpareListings || spares.room + listing.Room() > kSpareRoom) return;
  spares.room += listing.Room();
  spares.listings.push_back(std::move(listing));
}

}  // namespace

ScopedListingCache::~ScopedListingCache() {
  if (!owner_) return;
  for (auto& [folder, listing] : activeCache->listings) KeepSpare(std::move(listing));
  delete activeCache;
  activeCache = nullptr;
}

namespace {

// The listing from this thread's cache, else read by `read` (into the cache while one is active).
template <typename Read>
FolderListing* CachedListing(const QByteArray& nativeFolder, FolderListing& scratch, Read read) {
  if (!activeCache) return read(scratch) ? &scratch : nullptr;
  const QByteArray key = WithoutTrailingSlash(nativeFolder);
  auto it = activeCache->listings.find(key);
  if (it != activeCache->listings.end()) return &it->second;
  FolderListing listing = TakeSpare();
  if (!read(listing)) return nullptr;
  return &activeCache->listings.emplace(key, std::move(listing)).first->second;
}

}  // namespace

const FolderListing* ListingOf(const QByteArray& nativeFolder, FolderListing& scratch) {
  return CachedListing(nativeFolder, scratch, [&](FolderListing& listing) { return listing.Read(nativeFolder); });
}

FolderListing* ListingOf(const QByteArray& nativeFolder, int folderFd, FolderListing& scratch,
                               const FolderListing::AfterRead& afterRead) {
  return CachedListing(nativeFolder, scratch,
                       [&](FolderListing& listing) { return listing.Read(folderFd, afterRead); });
}

const FolderListing* ListingInCache(const QByteArray& nativeFolder) {
  if (!activeCache) return nullptr;
  const auto it = activeCache->listings.find(WithoutTrailingSlash(nativeFolder));
  return it == activeCache->listings.end() ? nullptr : &it->second;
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
