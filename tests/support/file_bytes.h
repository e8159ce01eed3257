#pragma once
// Byte-exact file helpers for the tests, by native path, so names that are not UTF-8 work too.
#include <QByteArray>
#include <QString>

namespace pylondex::testing {

// Writes a file, creating its folders; true on success.
bool WriteBytes(const QString& path, const QByteArray& content);
// The whole content of a file; a null array when it can't be read.
QByteArray ReadBytes(const QString& path);
// True when anything (even a dangling link) has that name.
bool PathExists(const QString& path);

}  // namespace pylondex::testing
