#pragma once
// One read of a folder's entries, kept as raw bytes. While a ScopedListingCache lives on a thread,
// the listings made on that thread are kept and reused, so that an examination that looks up many
// names without regard to case reads each folder once; the program's own renames and deletions
// drop the listings they change.
#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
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
    unsigned char note;  // the reader's own mark for the entry: 0 when read, and again when renamed
  };

  FolderListing() = default;
  FolderListing(FolderListing&&) noexcept = default;
  FolderListing& operator=(FolderListing&&) noexcept = default;

  // False when the folder can't be opened.
  bool Read(const QByteArray& nativeFolder);
  // The folder open as `folderFd`, from its first entry; the descriptor stays open. `afterRead`, when
  // given, is called after each batch the system hands over, with the index of the batch's first
  // entry, and once more at the end with `done` set: a caller can start on the entries while the
  // rest of a large folder is still being read, and mark them for later.
  using AfterRead = std::function<void(FolderListing& listing, size_t firstNew, bool done)>;
  bool Read(int folderFd, const AfterRead& afterRead = {});
  // Forgets the entries and keeps the room they took, for the next read.
  void Clear();
  // The bytes held, used or not.
  size_t Room() const;
  const std::vector<Entry>& Entries() const { return entries_; }
  std::string_view Name(const Entry& entry) const { return {names_.get() + entry.offset, entry.length}; }
  void SetNote(size_t index, unsigned char note) { entries_[index].note = note; }
  // Calls `onEntry` with each entry whose name equals `name` with ASCII letters taken without regard
  // to case, in listing order, until it answers false. A lookup passes over the entries that can't
  // match (another length, first or last letter) a byte at a time, so a large folder costs little.
  template <typename OnEntry>
  void ForEachNamedNoCase(std::string_view name, OnEntry onEntry) const {
    const char wanted = KeyOf(name);
    const char* const begin = keys_.data();
    const char* const end = begin + keys_.size();
    for (const char* at = begin; at < end; ++at) {
      at = static_cast<const char*>(std::memchr(at, wanted, static_cast<size_t>(end - at)));
      if (!at) return;
      const Entry& entry = entries_[static_cast<size_t>(at - begin)];
      if (EqualAsciiNoCase(Name(entry), name) && !onEntry(entry)) return;
    }
  }
  static bool EqualAsciiNoCase(std::string_view a, std::string_view b);
  // Follows a change the program made itself.
  void Rename(std::string_view from, std::string_view to);
  void Remove(std::string_view name);

 private:
  static char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
  // One byte from the name's length and its first and last letters, folded: equal names without
  // regard to ASCII case have equal keys.
  static char KeyOf(std::string_view name) {
    if (name.empty()) return 0;
    const auto first = static_cast<unsigned char>(FoldAscii(name.front()));
    const auto last = static_cast<unsigned char>(FoldAscii(name.back()));
    return static_cast<char>(static_cast<unsigned char>(name.size() * 67u + first * 31u + last));
  }
  // Room for `more` bytes after the names held, kept as the system hands them over.
  char* MakeRoom(size_t more);
  std::unique_ptr<char[]> names_;  // the system's records as read, and names given by renames
  size_t used_ = 0;
  size_t capacity_ = 0;
  std::vector<Entry> entries_;
  std::vector<char> keys_;  // each entry's key, searched a byte at a time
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
// Its reader may mark the entries (SetNote); one reader marks a folder's listing.
FolderListing* ListingOf(const QByteArray& nativeFolder, int folderFd, FolderListing& scratch,
                               const FolderListing::AfterRead& afterRead = {});
// The listing this thread's cache already holds for `nativeFolder`, without reading it; null when
// there is none.
const FolderListing* ListingInCache(const QByteArray& nativeFolder);
// Keeps this thread's cached listings true after the program renamed or deleted an entry.
void NoteRename(const QByteArray& nativeFrom, const QByteArray& nativeTo);
void NoteRemoval(const QByteArray& nativePath);

}  // namespace pylondex::platform
