#pragma once
// A user's home and a temporary folder that stands for a USB drive, with byte-exact file helpers
// (names with bytes that are not UTF-8 included).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include "tests/support/temp_home.h"

namespace pylondex::testing {

// Writes a file, creating its folders; true on success.
bool WriteBytes(const QString& path, const QByteArray& content);
// The whole content of a file; a null array when it can't be read.
QByteArray ReadBytes(const QString& path);
// True when anything (even a dangling link) has that name.
bool PathExists(const QString& path);

// The bytes 0 to 255 in order.
QByteArray AllByteValues();
// Text as UTF-16LE bytes, without terminator.
QByteArray Utf16Le(const QString& text);
// A quarantine file as the format table lays it out: magic, origin, CR LF, one word per byte.
QByteArray QuarantineBytes(const QString& origin, const QByteArray& content);

// Runs `body` in a child process whose files can't grow beyond `limitBytes`, as on a full disk.
// Answers what `body` answered (0..255), or -1 when the child didn't end normally.
int RunWithFileSizeLimit(qint64 limitBytes, const std::function<int()>& body);

class QuarantineTest : public ::testing::Test {
 protected:
  QuarantineTest();

  QString Drive() const { return drive_.path(); }
  QString Desktop() const { return home_.Desktop(); }
  QString QuarantineFolder() const;
  // The names in the quarantine folder, sorted; empty when it doesn't exist.
  QStringList QuarantineNames() const;

 private:
  TempHome home_;
  QTemporaryDir drive_;
};

}  // namespace pylondex::testing
