#include "detect/examination.h"

#include <dirent.h>
#include <sys/statfs.h>

#include <memory>
#include <string_view>
#include <vector>

#include "detect/autorun.h"
#include "detect/launcher_rules.h"
#include "detect/linux_autorun.h"
#include "detect/threat_rules.h"
#include "platform/drives/drive_table.h"
#include "platform/files/file_api.h"
#include "platform/files/folder_handle.h"
#include "platform/files/folder_listing.h"
#include "platform/files/hidden_entries.h"
#include "platform/files/native_path.h"
#include "platform/log.h"

namespace pylondex {

namespace {

const QString kAutorunName = QStringLiteral("autorun.inf");

// A file of the root that is a threat by its name alone, or when it is hidden.
enum class ByName : unsigned char { No, Threat, WhenHidden };

// Hidden files of a threat kind other than ".inf" in the drive's root, and every launcher there;
// folders and symbolic links are passed over and nothing below the root is entered.
ByName RootRuleOf(const platform::FolderListing::Entry& entry, std::string_view name) {
  if (entry.type == DT_DIR || entry.type == DT_LNK) return ByName::No;
  if (IsLauncherName(name)) return ByName::Threat;
  const int kind = ClassifyExtension(name);
  return kind <= kind::kNone || kind == kind::kInf ? ByName::No : ByName::WhenHidden;
}

// The rule of a listed entry is noted on it when it is first read; an entry renamed since (its note
// cleared) or a listing read again is judged anew.
ByName NotedRuleOf(platform::FolderListing& listing, size_t index) {
  const platform::FolderListing::Entry& entry = listing.Entries()[index];
  if (entry.note != 0) return static_cast<ByName>(entry.note - 1);
  const ByName rule = RootRuleOf(entry, listing.Name(entry));
  listing.SetNote(index, static_cast<unsigned char>(rule) + 1);
  return rule;
}

// A drive's root, opened once and listed once through its descriptor: every later look-up by name
// in it is answered from that listing, and whether its files are hidden is read, for the names that
// can be threats only, while the rest of the listing is still coming in.
class ExaminedRoot {
 public:
  explicit ExaminedRoot(const QString& root)
      : path_(root), native_(platform::NativePath(root)), folder_(platform::FolderHandle::OpenPath(root)) {
    struct statfs fileSystem {};
    if (!folder_.IsOpen() || ::fstatfs(folder_.Fd(), &fileSystem) != 0) return;
    hidden_ = std::make_unique<platform::HiddenEntries>(folder_.Fd(), static_cast<long>(fileSystem.f_type));
    platform::FolderListing scratch;  // unused: the examination keeps its listings
    listed_ = platform::ListingOf(native_, folder_.Fd(), scratch,
                                  [this](platform::FolderListing& listing, size_t firstNew, bool done) {
                                    for (size_t i = firstNew; i < listing.Entries().size(); ++i) {
                                      if (NotedRuleOf(listing, i) == ByName::WhenHidden)
                                        hidden_->Ask(listing.Name(listing.Entries()[i]));
                                    }
                                    hidden_->Send(!done);
                                  }) != nullptr;
  }

  // The root's threats by the rule above, in listing order, as the listing stands now (after the
  // autorun files were moved aside).
  void CollectThreats(QStringList& threats) {
    platform::FolderListing scratch;
    platform::FolderListing* listing = listed_ ? platform::ListingOf(native_, folder_.Fd(), scratch) : nullptr;
    if (!listing) {
      qCInfo(lcBackground) << "A drive's root could not be read:" << path_;
      return;
    }
    for (size_t i = 0; i < listing->Entries().size(); ++i) {
      const ByName rule = NotedRuleOf(*listing, i);
      if (rule == ByName::No) continue;
      const std::string_view name = listing->Name(listing->Entries()[i]);
      if (rule == ByName::WhenHidden && !hidden_->IsHidden(name)) continue;
      threats.append(platform::JoinPath(path_, platform::DecodeFileName(name.data(), static_cast<qsizetype>(name.size()))));
    }
  }

  const QString& Path() const { return path_; }

 private:
  QString path_;
  QByteArray native_;
  platform::FolderHandle folder_;
  std::unique_ptr<platform::HiddenEntries> hidden_;
  bool listed_ = false;
};

}  // namespace

bool ExamineDrives(const platform::DriveTable& drives, QStringList& threats, const QString& suffix,
                  const QString& letters) {
  if (letters.isEmpty()) return false;
  threats.clear();
  // Each root is read once, however many names are looked up in it without regard to case.
  const platform::ScopedListingCache listings;

  std::vector<std::unique_ptr<ExaminedRoot>> roots;
  bool autorunFound = false;
  for (const QChar letter : letters) {
    const QString root = drives.RootOf(letter);
    if (root.isEmpty()) continue;  // the drive has gone
    roots.push_back(std::make_unique<ExaminedRoot>(root));
    if (NeutraliseLinuxAutorun(root, suffix, threats)) autorunFound = true;
    const QString autorun = platform::JoinPath(root, kAutorunName);
    if (!AutorunPresent(autorun, suffix)) continue;
    autorunFound = true;
    threats.append(autorun);
    NeutraliseAutorun(autorun, autorun + suffix, suffix);
  }

  for (const std::unique_ptr<ExaminedRoot>& root : roots) {
    root->CollectThreats(threats);
    const QString autorun = platform::JoinPath(root->Path(), kAutorunName);
    CollectAutorunTargets(autorun, threats);
    CollectAutorunTargets(autorun + suffix, threats);
    CollectAutoopenTargets(root->Path(), suffix, threats);
  }
  return autorunFound;
}

}  // namespace pylondex
