#pragma once
// One read of a folder's entries, kept as raw bytes. While a ScopedListingCache lives on a thread,
// the listings made on that thread are kept and reused, so that an examination that looks up many
// names without regard to case reads each folder once; the program's own renames and deletions
// drop the listings they change.
#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pylondex::platform {

class FolderListing {
 public:
  struct Entry {
    uint32_t offset;
    uint32_t length;
    unsigned char type;  // DT_DIR, DT_LNK, DT_REG, ...
  };

  // False when the folder can't be opened.
  bool Read(const QByteArray& nativeFolder);
  // The folder open as `folderFd`, from its first entry; the descriptor stays open. `afterRead`, when
  // given, is called after each batch the system hands over, with the index of the batch's first
  // entry, and once more at the end with `done` set: a caller can start on the entries while the
  // rest of a large folder is still being read.
  using AfterRead = std::function<void(const FolderListing& listing, size_t firstNew, bool done)>;
  bool Read(int folderFd, const AfterRead& afterRead = {});
  const std::vector<Entry>& Entries() const { return entries_; }
  std::string_view Name(const Entry& entry) const { return {names_.data() + entry.offset, entry.length}; }
  // Calls `onEntry` with each entry whose name is `length` bytes long, in listing order, until it
  // answers false: a lookup by name passes over every other entry of a large folder at once.
  template <typename OnEntry>
  void ForEachOfLength(size_t length, OnEntry onEntry) const {
    const char wanted = LengthByte(length);
    const char* const begin = lengths_.data();
    const char* const end = begin + lengths_.size();
    for (const char* at = begin; at < end; ++at) {
      at = static_cast<const char*>(std::memchr(at, wanted, static_cast<size_t>(end - at)));
      if (!at) return;
      const Entry& entry = entries_[static_cast<size_t>(at - begin)];
      if (entry.length == length && !onEntry(entry)) return;
    }
  }
  // Follows a change the program made itself.
  void Rename(std::string_view from, std::string_view to);
  void Remove(std::string_view name);

 private:
  static char LengthByte(size_t length) { return static_cast<char>(length < 255 ? length : 255); }
  void Add(const char* name, size_t length, unsigned char type);
  std::string names_;
  std::vector<Entry> entries_;
  std::string lengths_;  // each entry's name length, capped at 255, searched a byte at a time
};

class ScopedListingCache {
 public:
  ScopedListingCache();
  ~ScopedListingCache();
  ScopedListingCache(const ScopedListingCache&) = delete;
  ScopedListingCache& operator=(const ScopedListingCache&) = delete;

 private:
  bool owner_ = false;  // nested scopes share the outermost one's cache
};

// The folder's listing: from this thread's cache when one is active, else read now into `scratch`.
// Null when the folder can't be read.
const FolderListing* ListingOf(const QByteArray& nativeFolder, FolderListing& scratch);
// The same for a folder already open as `folderFd` at `nativeFolder`: read through the descriptor.
const FolderListing* ListingOf(const QByteArray& nativeFolder, int folderFd, FolderListing& scratch,
                               const FolderListing::AfterRead& afterRead = {});
// Keeps this thread's cached listings true after the program renamed or deleted an entry.
void NoteRename(const QByteArray& nativeFrom, const QByteArray& nativeTo);
void NoteRemoval(const QByteArray& nativePath);

}  // namespace pylondex::platform
