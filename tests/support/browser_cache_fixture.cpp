/*
 * Builds cache entry files as byte arrays for tests and creates the folders the browsers keep them
 * in. A Firefox entry is the content followed by its metadata: a hash, one 2-byte hash per 256 KiB
 * chunk, big-endian header fields, the key with a NUL, one request-method element and lastly a
 * big-endian offset back to where the metadata starts. A Chromium entry is a 24-byte little-endian
 * header, the key and the content. Struct fields left at -1 take their true values; any other
 * value is written as given.
 */
#include "tests/support/browser_cache_fixture.h"

#include <QDir>
#include <QtEndian>

namespace pylondex::testing {

namespace {
void AppendBig32(QByteArray& bytes, quint32 value) {
  char raw[4];
  qToBigEndian(value, raw);
  bytes.append(raw, 4);
}
// Writes the low `size` bytes, least significant first: 9 with size 4 gives 09 00 00 00.
void AppendLittle(QByteArray& bytes, quint64 value, int size) {
  for (int i = 0; i < size; ++i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}
}  // namespace

QByteArray FirefoxEntryBytes(const FirefoxEntry& entry) {
  QByteArray bytes = entry.content;
  const auto metaOffset = static_cast<quint32>(bytes.size());
  AppendBig32(bytes, 0x12345678);  // the metadata's hash, not checked by the reader
  // One 2-byte hash per 256 KiB of content, rounded up: the default 14-byte content gives one
  // chunk and 2 bytes, empty content none.
  const qint64 chunks = (metaOffset + 256 * 1024 - 1) / (256 * 1024);
  bytes.append(QByteArray(chunks * 2, '\x11'));
  AppendBig32(bytes, entry.version);
  for (int field = 0; field < 5; ++field) AppendBig32(bytes, 0);  // fetch count ... expiration
  AppendBig32(bytes, static_cast<quint32>(entry.keySize >= 0 ? entry.keySize : entry.key.size()));
  // A version 1 header has no flags field and is 4 bytes shorter.
  if (entry.version != 1) AppendBig32(bytes, 0);  // flags
  bytes.append(entry.key);
  bytes.append('\0');
  // The explicit length 19 covers "request-method", "GET" and the NUL after each, where a plain
  // string append would stop at the first NUL.
  bytes.append("request-method\0GET\0", 19);
  // The final 4 bytes point back to the metadata, normally the content's size.
  AppendBig32(bytes, static_cast<quint32>(entry.metaOffset >= 0 ? entry.metaOffset : metaOffset));
  return bytes;
}

QByteArray ChromiumEntryBytes(const ChromiumEntry& entry) {
  QByteArray bytes;
  // Header: 8-byte magic, version 9, key length, key hash and padding, 24 bytes in all, followed
  // directly by key and content.
  AppendLittle(bytes, entry.magic, 8);
  AppendLittle(bytes, 9, 4);  // version
  AppendLittle(bytes, static_cast<quint64>(entry.keyLength >= 0 ? entry.keyLength : entry.key.size()), 4);
  AppendLittle(bytes, 0xabcdef01, 4);  // key hash
  AppendLittle(bytes, 0, 4);           // padding
  bytes.append(entry.key);
  bytes.append(entry.content);
  return bytes;
}

QString FirefoxEntriesFolder(const QString& cacheHome, const QString& profile) {
  const QString folder = cacheHome + QStringLiteral("/mozilla/firefox/") + profile + QStringLiteral("/cache2/entries");
  // mkpath also creates missing parents; its result is not checked, so the path is returned even
  // if creation failed.
  QDir().mkpath(folder);
  return folder;
}

QString ChromiumCacheFolder(const QString& cacheHome, const QString& browser, const QString& profile) {
  // cacheHome "/c", browser "chromium" and profile "Default" give
  // "/c/chromium/Default/Cache/Cache_Data".
  const QString folder = cacheHome + QLatin1Char('/') + browser + QLatin1Char('/') + profile + QStringLiteral("/Cache/Cache_Data");
  QDir().mkpath(folder);
  return folder;
}

}  // namespace pylondex::testing
