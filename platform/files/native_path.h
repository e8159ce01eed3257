#pragma once
// File names on Linux are bytes; in the program they are QStrings. Bytes that are not UTF-8 are kept
// as lone surrogates U+DC80..U+DCFF, so every name read from a folder can be opened again.
#include <QByteArray>
#include <QString>

namespace pylondex::platform {

QString DecodeFileName(const char* bytes, qsizetype size);
inline QString DecodeFileName(const QByteArray& bytes) { return DecodeFileName(bytes.constData(), bytes.size()); }
QByteArray NativePath(const QString& path);

// Joins a folder and a name with one slash between them.
QString JoinPath(const QString& folder, const QString& name);

}  // namespace pylondex::platform
