#include "tools/browser_caches.h"

#include <QRegularExpression>

#include <sys/stat.h>

#include "platform/files/folder_handle.h"
#include "platform/files/native_path.h"
#include "platform/log.h"
#include "platform/seams.h"
#include "tools/cache_entry_keys.h"

namespace pylondex {

namespace {

using platform::ChildFile;
using platform::FolderHandle;

enum class Format { Firefox, Chromium };

// A cache folder with its path, for naming entries whose files tell no address.
struct CacheFolder {
  FolderHandle handle;
  QString path;
  Format format;
};

QString ShownPath(const QString& folder, const QByteArray& name) {
  return platform::JoinPath(folder, platform::DecodeFileName(name));
}

// Opens `names` one below the other from `base`, none of them a link.
FolderHandle OpenBelow(const FolderHandle& base, std::initializer_list<const char*> names) {
  FolderHandle folder = base.OpenChild(*names.begin());
  for (auto name = names.begin() + 1; name != names.end() && folder.IsOpen(); ++name) folder = folder.OpenChild(*name);
  return folder;
}

bool IsFolder(const FolderHandle& folder, const QByteArray& name) {
  struct stat info {};
  return folder.StatChild(name, info) && S_ISDIR(info.st_mode);
}

// Calls `onCache` for each profile's cache folder: `profiles` holds one folder per profile, the cache
// is `below` inside each.
bool ForEachProfileCache(const FolderHandle& profiles, const QString& profilesPath, std::initializer_list<const char*> below,
                         Format format, const std::function<bool(CacheFolder&)>& onCache) {
  bool goOn = true;
  profiles.List([&](const QByteArray& profile) {
    if (!IsFolder(profiles, profile)) return true;
    FolderHandle profileFolder = profiles.OpenChild(profile);
    CacheFolder cache{OpenBelow(profileFolder, below), {}, format};
    if (!cache.handle.IsOpen()) return true;
    cache.path = ShownPath(profilesPath, profile);
    for (const char* name : below) cache.path += QLatin1Char('/') + QLatin1String(name);
    goOn = onCache(cache);
    return goOn;
  });
  return goOn;
}

// The address that the entry file `name` holds the key of; empty when it holds none.
QString AddressIn(const CacheFolder& cache, const QByteArray& name) {
  const ChildFile file(cache.handle, name);
  if (!file.IsOpen()) return {};
  return cache.format == Format::Firefox ? AddressOfFirefoxKey(FirefoxEntryKey(file))
                                         : AddressOfChromiumKey(ChromiumEntryKey(file));
}

QString NameOf(const CacheFolder& cache, const QByteArray& name) {
  const QString address = AddressIn(cache, name);
  return address.isEmpty() ? ShownPath(cache.path, name) : address;
}

// A file the browser holds in a folder of its own may refuse; it is listed all the same.
void RemoveEntryFile(const CacheFolder& cache, const QByteArray& name) {
  if (!cache.handle.RemoveChild(name)) qCInfo(lcBackground) << "cache entry not deleted:" << ShownPath(cache.path, name);
}

// Firefox keeps one file per entry in cache2/entries.
bool CleanFirefoxCache(const CacheFolder& cache, const std::function<bool(const QString&)>& onEntry) {
  bool goOn = true;
  cache.handle.List([&](const QByteArray& name) {
    struct stat info {};
    if (!cache.handle.StatChild(name, info) || S_ISDIR(info.st_mode)) return true;
    const QString shown = NameOf(cache, name);
    RemoveEntryFile(cache, name);
    goOn = onEntry(shown);
    return goOn;
  });
  return goOn;
}

// Chromium's simple cache keeps an entry in "<hash>_0", with "<hash>_1" and "<hash>_s" beside it
// for its other streams; "index" and the "index-dir" folder describe the cache, not an entry.
bool CleanChromiumCache(const CacheFolder& cache, const std::function<bool(const QString&)>& onEntry) {
  static const QRegularExpression kEntryFile(QStringLiteral("^([0-9a-f]{16})_[01s]$"));
  bool goOn = true;
  cache.handle.List([&](const QByteArray& name) {
    struct stat info {};
    if (name == "index" || !cache.handle.StatChild(name, info) || S_ISDIR(info.st_mode)) return true;
    const QRegularExpressionMatch entry = kEntryFile.match(QString::fromLatin1(name));
    const QByteArray hash = entry.hasMatch() ? entry.captured(1).toLatin1() : QByteArray();
    // The key is in the entry's "_0" file, whichever of its files the listing meets first.
    QString shown = entry.hasMatch() ? AddressIn(cache, hash + "_0") : QString();
    if (shown.isEmpty()) shown = NameOf(cache, name);
    RemoveEntryFile(cache, name);
    // The entry's other files, where it has them.
    if (entry.hasMatch())
      for (const char* stream : {"_0", "_1", "_s"}) cache.handle.RemoveChild(hash + stream);
    goOn = onEntry(shown);
    return goOn;
  });
  return goOn;
}

}  // namespace

void DeleteBrowserCacheEntries(const std::function<bool(const QString& name)>& onEntry) {
  const QString cacheHome = platform::CacheHome();
  const FolderHandle home = FolderHandle::OpenPath(cacheHome);
  if (!home.IsOpen()) return;

  const auto clean = [&](CacheFolder& cache) {
    return cache.format == Format::Firefox ? CleanFirefoxCache(cache, onEntry) : CleanChromiumCache(cache, onEntry);
  };
  const FolderHandle firefox = OpenBelow(home, {"mozilla", "firefox"});
  if (firefox.IsOpen() && !ForEachProfileCache(firefox, cacheHome + QStringLiteral("/mozilla/firefox"),
                                               {"cache2", "entries"}, Format::Firefox, clean)) {
    return;
  }
  for (const char* browser : {"chromium", "google-chrome"}) {
    const FolderHandle profiles = home.OpenChild(browser);
    if (profiles.IsOpen() && !ForEachProfileCache(profiles, cacheHome + QLatin1Char('/') + QLatin1String(browser),
                                                  {"Cache", "Cache_Data"}, Format::Chromium, clean)) {
      return;
    }
  }
}

}  // namespace pylondex
