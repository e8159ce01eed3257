/*
 * Pulls the stored key out of a Firefox or Chromium cache entry file, then the address out of that
 * key. The key readers check each length against the file's size or kMaxCacheKeyBytes before
 * reading. The address readers strip each format's prefixes and return only text that
 * LooksLikeAddress accepts.
 */
#include "tools/cache_entry_keys.h"

#include <QRegularExpression>
#include <QtEndian>

#include "platform/files/folder_handle.h"

namespace pylondex {

namespace {

constexpr qint64 kFirefoxChunkSize = 256 * 1024;  // each chunk of content has a 2-byte hash
constexpr qint64 kFirefoxHeaderBytes = 32;        // version 2 and later: version ... key size, flags
constexpr qint64 kFirefoxHeaderBytesV1 = 28;      // version 1 had no flags
constexpr qint64 kFirefoxKeySizeAt = 24;

constexpr quint64 kChromiumMagic = 0xfcfb6d1ba7725c30ULL;
constexpr qint64 kChromiumHeaderBytes = 24;
constexpr qint64 kChromiumKeyLengthAt = 12;

quint32 BigEndian32(const QByteArray& bytes, qint64 at) { return qFromBigEndian<quint32>(bytes.constData() + at); }

// Only text that reads as an address is shown: printable, without blanks.
bool LooksLikeAddress(const QString& text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    if (c.isSpace() || !c.isPrint()) return false;
  }
  return true;
}

}  // namespace

QByteArray FirefoxEntryKey(const platform::ChildFile& file) {
  const qint64 size = file.Size();
  QByteArray bytes;
  if (size < 4 || !file.ReadAt(size - 4, 4, bytes)) return {};
  const qint64 metaEnd = size - 4;
  const qint64 metaOffset = BigEndian32(bytes, 0);
  if (metaOffset > metaEnd) return {};
  // One 2-byte hash per started chunk of content: 300000 bytes of content give 2 hashes, so the
  // header starts at 300000 + 4 + 4 = 300008, past the metadata's own 4-byte hash.
  const qint64 hashCount = (metaOffset + kFirefoxChunkSize - 1) / kFirefoxChunkSize;
  const qint64 headerAt = metaOffset + 4 + 2 * hashCount;
  if (headerAt > metaEnd || metaEnd - headerAt < kFirefoxHeaderBytes) return {};
  if (!file.ReadAt(headerAt, kFirefoxHeaderBytes, bytes)) return {};
  const quint32 version = BigEndian32(bytes, 0);
  if (version == 0) return {};
  // The key follows a 28-byte header in version 1 and a 32-byte header in later versions; version
  // 0 was refused above.
  const qint64 keyAt = headerAt + (version == 1 ? kFirefoxHeaderBytesV1 : kFirefoxHeaderBytes);
  const qint64 keySize = BigEndian32(bytes, kFirefoxKeySizeAt);
  // The key ends with a zero byte that the size leaves out.
  if (keySize == 0 || keySize > kMaxCacheKeyBytes || keySize + 1 > metaEnd - keyAt) return {};
  // One byte more than the key size is read so that the zero ending the key can be checked; a zero
  // inside the key refuses it as well.
  if (!file.ReadAt(keyAt, keySize + 1, bytes) || bytes.back() != '\0') return {};
  bytes.chop(1);
  if (bytes.contains('\0')) return {};
  return bytes;
}

QByteArray ChromiumEntryKey(const platform::ChildFile& file) {
  QByteArray header;
  if (!file.ReadAt(0, kChromiumHeaderBytes, header)) return {};
  // A file that doesn't start with the fixed magic value is no entry file, so it gives no key.
  if (qFromLittleEndian<quint64>(header.constData()) != kChromiumMagic) return {};
  const qint64 keyLength = qFromLittleEndian<quint32>(header.constData() + kChromiumKeyLengthAt);
  QByteArray key;
  if (keyLength == 0 || keyLength > kMaxCacheKeyBytes) return {};
  if (!file.ReadAt(kChromiumHeaderBytes, keyLength, key) || key.contains('\0')) return {};
  return key;
}

QString AddressOfFirefoxKey(const QByteArray& key) {
  // Tags run up to a comma; a doubled comma stands for a comma inside a tag's value.
  qsizetype at = 0;
  while (at < key.size()) {
    // From "O^a,,b,:u", the doubled comma is passed over, the comma at 6 leads to ":" at 7, and
    // "u" is the address.
    if (key[at] == ':') {
      const QString address = QString::fromUtf8(key.mid(at + 1));
      return LooksLikeAddress(address) ? address : QString();
    }
    qsizetype comma = key.indexOf(',', at);
    while (comma >= 0 && comma + 1 < key.size() && key[comma + 1] == ',') comma = key.indexOf(',', comma + 2);
    if (comma < 0) return {};
    at = comma + 1;
  }
  return {};
}

QString AddressOfChromiumKey(const QByteArray& key) {
  static const QRegularExpression kFlagsPrefix(QStringLiteral("^[0-9]+/[0-9]+/"));
  QString text = QString::fromUtf8(key);
  text.remove(kFlagsPrefix);
  const QString address = text.section(QLatin1Char(' '), -1);
  // A key with no space is one single part, so a lone "_dk_" site still gives no address.
  if (address.startsWith(QLatin1String("_dk_"))) return {};
  return LooksLikeAddress(address) ? address : QString();
}

}  // namespace pylondex
