#pragma once
// The address a browser's cache entry was stored under, read from the entry file's own format.
// Entry files are read with every length checked against the file's size and a cap, so a
// truncated or hostile file gives no address, never a read beyond it.
#include <QByteArray>
#include <QString>

namespace pylondex::platform {
class ChildFile;
}

namespace pylondex {

// The longest key read from an entry file; longer ones are not trusted.
inline constexpr qint64 kMaxCacheKeyBytes = 8 * 1024;

// A Firefox cache2 entry: the content, then the metadata (hash, chunk hashes, header, key), then the
// metadata's offset in the last 4 bytes, big-endian. The key, or empty.
QByteArray FirefoxEntryKey(const platform::ChildFile& file);
// A Chromium simple-cache entry file: a header (magic, version, key length, key hash, padding),
// little-endian, then the key. The key, or empty.
QByteArray ChromiumEntryKey(const platform::ChildFile& file);

// The address in a Firefox key: its tags ("a,", "O^...,", "p,") come before ":" and the address.
// Empty when the key holds none.
QString AddressOfFirefoxKey(const QByteArray& key);
// The address in a Chromium key: the last of its space-separated parts, which follow an optional
// "1/0/" prefix and the "_dk_" sites of a split cache. Empty when the key holds none.
QString AddressOfChromiumKey(const QByteArray& key);

}  // namespace pylondex
