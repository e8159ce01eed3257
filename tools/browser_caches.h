#pragma once
// The user's browser disk caches: every entry of the Firefox (cache2) and Chromium and Chrome
// (Cache_Data) caches of every profile, deleted one at a time and named.
#include <QString>

#include <functional>

namespace pylondex {

// Deletes each entry of every browser cache under the cache home, one at a time, and hands its name
// to `onEntry`: the address it cached where the entry file tells it, else the entry file's path.
// A Chromium entry's files (_0, _1, _s) go together as one entry. An entry that can't be deleted
// (a browser holding its folder, say) is still handed on. Only names inside the cache folders are
// removed, links themselves and never what they point at. `onEntry` answers false to stop.
void DeleteBrowserCacheEntries(const std::function<bool(const QString& name)>& onEntry);

}  // namespace pylondex
