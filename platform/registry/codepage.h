#pragma once
// The single-byte code page that stands for the system's ANSI code page: Windows-1256 (Arabic).
#include <QByteArray>
#include <QString>

namespace pylondex::platform {

QString DecodeAnsi(const char* bytes, qsizetype size);
inline QString DecodeAnsi(const QByteArray& bytes) { return DecodeAnsi(bytes.constData(), bytes.size()); }
// Characters the code page can't hold become "?".
QByteArray EncodeAnsi(const QString& text);

}  // namespace pylondex::platform
