#pragma once
// A user's home and a temporary folder that stands for a USB drive, and the bytes of quarantine files.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_home.h"

namespace pylondex::testing {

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
