#pragma once
// The bytes of a quarantine file: the magic, the origin path and a line end (UTF-16LE), then one
// little-endian word per content byte, word = byte + 12. Files of every build read the same way.
#include <QByteArray>
#include <QString>

namespace pylondex {

// The magic is 16 UTF-16 characters.
constexpr qint64 kQuarantineMagicBytes = 32;
// The longest origin path read back, in UTF-16 units. Any path the system can open is shorter
// (it has fewer UTF-16 units than bytes, and at most 4095 bytes).
constexpr qsizetype kMaxOriginUnits = 4096;

// True when `data` starts with the 32 bytes of the magic.
bool StartsWithQuarantineMagic(const char* data, qint64 size);

// Magic, origin path and line end. A carriage return or line feed in the path (legal in a Linux file
// name) would end the header early, so each becomes U+FFFD.
QByteArray QuarantineHeader(const QString& origin);

// Widens `size` content bytes into `2 * size` bytes of words.
void EncodeQuarantineBody(const char* content, qint64 size, char* words);

// Narrows `wordCount` words back into as many content bytes.
void DecodeQuarantineBody(const char* words, qint64 wordCount, char* content);

}  // namespace pylondex
