/*
 * Reads a folder's entries into one packed name buffer, with an offset, length and type per entry,
 * and caches such listings per thread while a ScopedListingCache lives. ListingOf serves listings
 * from that cache. NoteRename and NoteRemoval patch the cached listings, so they follow the
 * program's own changes without reading the folder again. Without a scope, each ListingOf call
 * reads into the caller's scratch listing.
 */
#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <utility>

namespace pylondex::platform {

namespace {

struct Cache {
  std::map<QByteArray, FolderListing> listings;
};
// Per thread, so one thread never sees another's cached listings; nested scopes on one thread
// share the outermost one's cache.
thread_local Cache* activeCache = nullptr;

// Cache keys lose trailing slashes, so "/a/b/" and "/a/b" share one entry, while "/" stays "/".
QByteArray WithoutTrailingSlash(QByteArray folder) {
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  return folder;
}

}  // namespace

bool FolderListing::Read(const QByteArray& nativeFolder) {
  names_.clear();
  entries_.clear();
  DIR* dir = ::opendir(nativeFolder.constData());
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    // Skips only "." and ".."; other names that start with a dot are kept.
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    unsigned char type = entry->d_type;
    // Some file systems leave d_type unknown; the type is then read without following links.
    // Anything other than a folder or a link counts as DT_REG, and the type stays DT_UNKNOWN when
    // that read fails.
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0)
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    }
    const size_t length = std::strlen(name);
    entries_.push_back({static_cast<uint32_t>(names_.size()), static_cast<uint32_t>(length), type});
    names_.append(name, length);
  }
  ::closedir(dir);
  return true;
}

void FolderListing::Rename(std::string_view from, std::string_view to) {
  for (Entry& entry : entries_) {
    if (Name(entry) != from) continue;
    // The new name is appended rather than written in place, since its length may differ; the old
    // bytes stay in names_ unreferenced. Only the first matching entry is renamed.
    entry.offset = static_cast<uint32_t>(names_.size());
    entry.length = static_cast<uint32_t>(to.size());
    names_.append(to);
    return;
  }
}

void FolderListing::Remove(std::string_view name) {
  // Only the entry goes; its bytes stay in names_.
  std::erase_if(entries_, [&](const Entry& entry) { return Name(entry) == name; });
}

ScopedListingCache::ScopedListingCache() {
  // A nested scope finds a cache already present and owns nothing, so only the outermost
  // destructor deletes it.
  if (activeCache) return;
  activeCache = new Cache;
  owner_ = true;
}

ScopedListingCache::~ScopedListingCache() {
  if (!owner_) return;
  delete activeCache;
  activeCache = nullptr;
}

const FolderListing* ListingOf(const QByteArray& nativeFolder, FolderListing& scratch) {
  // A cached listing is returned by address. Map nodes keep their address when other folders are
  // inserted, so the pointer lasts until a rename between folders erases that entry or the scope
  // ends.
  if (!activeCache) return scratch.Read(nativeFolder) ? &scratch : nullptr;
  const QByteArray key = WithoutTrailingSlash(nativeFolder);
  auto it = activeCache->listings.find(key);
  if (it != activeCache->listings.end()) return &it->second;
  FolderListing listing;
  // A folder that can't be read is not cached, so a later call tries again.
  if (!listing.Read(key)) return nullptr;
  return &activeCache->listings.emplace(key, std::move(listing)).first->second;
}

namespace {

// The folder and the name of a path; the folder is empty when the path has no slash.
std::pair<QByteArray, QByteArray> Split(const QByteArray& path) {
  const QByteArray trimmed = WithoutTrailingSlash(path);
  const qsizetype slash = trimmed.lastIndexOf('/');
  // "/x" splits into "/" and "x", and "/a/b/" into "/a" and "b".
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
  // Within one folder the entry keeps its type, and only its name changes.
  if (fromFolder == toFolder) {
    if (source != activeCache->listings.end()) source->second.Rename(View(fromName), View(toName));
    return;
  }
  // Between folders: the type of the moved entry is not known here, so read both again when asked.
  if (source != activeCache->listings.end()) activeCache->listings.erase(source);
  // Erasing by key does nothing when the destination folder isn't cached.
  activeCache->listings.erase(toFolder);
}

void NoteRemoval(const QByteArray& nativePath) {
  if (!activeCache) return;
  const auto [folder, name] = Split(nativePath);
  auto it = activeCache->listings.find(folder);
  if (it != activeCache->listings.end()) it->second.Remove(View(name));
}

}  // namespace pylondex::platform
