#pragma once
// File names on Linux are bytes; in the program they are QStrings. Bytes that are not UTF-8 are kept
// as lone surrogates U+DC80..U+DCFF, so every name read from a folder can be opened again.
#include <QByteArray>
#include <QString>

namespace pylondex::platform {

QString DecodeFileName(const char* bytes, qsizetype size);
inline QString DecodeFileName(const QByteArray& bytes) { return DecodeFileName(bytes.constData(), bytes.size()); }
QByteArray NativePath(const QString& path);

// The length of the well-formed UTF-8 sequence at `p` (no overlong form, no surrogate, nothing
// beyond U+10FFFF), at most `left` bytes long, with its code point; 0 when it is not one.
int ValidSequenceLength(const unsigned char* p, qsizetype left, char32_t& codePoint);

// Joins a folder and a name with one slash between them.
QString JoinPath(const QString& folder, const QString& name);

}  // namespace pylondex::platform
