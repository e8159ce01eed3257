#pragma once
// Browser cache entries as the browsers write them, in a fixture cache home: Firefox cache2 entry
// files and Chromium simple-cache entry files, with the header fields a test may falsify.
#include <QByteArray>
#include <QString>

namespace pylondex::testing {

struct FirefoxEntry {
  QByteArray content = "cached content";
  QByteArray key = "a,:https://example.org/page.html";
  quint32 version = 3;
  // Falsified fields: the key size in the header and the metadata offset at the end, when set.
  qint64 keySize = -1;
  qint64 metaOffset = -1;
};
QByteArray FirefoxEntryBytes(const FirefoxEntry& entry);

struct ChromiumEntry {
  QByteArray key = "1/0/_dk_https://example.org https://example.org https://example.org/app.js";
  QByteArray content = "stream data";
  quint64 magic = 0xfcfb6d1ba7725c30ULL;
  qint64 keyLength = -1;  // falsified when set
};
QByteArray ChromiumEntryBytes(const ChromiumEntry& entry);

// The entries folder of a Firefox profile and the Cache_Data folder of a Chromium-family browser
// ("chromium", "google-chrome") profile, below `cacheHome`; created.
QString FirefoxEntriesFolder(const QString& cacheHome, const QString& profile);
QString ChromiumCacheFolder(const QString& cacheHome, const QString& browser, const QString& profile);

}  // namespace pylondex::testing
