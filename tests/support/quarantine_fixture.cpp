/*
 * Builds inputs for quarantine tests: runs of raw bytes, quarantine file images in UTF-16LE, and a
 * forked child that writes under a file-size limit, as on a full disk. QuarantineTest gives each
 * test its own home and drive folder, and lists the quarantine folder under the home's data
 * folder.
 */
#include "tests/support/quarantine_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>

#include "platform/files/file_api.h"
#include "platform/files/native_path.h"

namespace pylondex::testing {

QByteArray AllByteValues() {
  QByteArray bytes;
  for (int value = 0; value < 256; ++value) bytes.append(static_cast<char>(value));
  return bytes;
}

QByteArray Utf16Le(const QString& text) {
  QByteArray bytes;
  for (const QChar c : text) {
    // Low byte first, one pair per UTF-16 unit. A character beyond the BMP is already two units in
    // QString.
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(c.unicode() >> 8));
  }
  return bytes;
}

QByteArray QuarantineBytes(const QString& origin, const QByteArray& content) {
  // The length 4 is needed because these bytes hold zeros. Built from a plain C string, they would
  // end at the first zero.
  QByteArray bytes = Utf16Le(QStringLiteral("dcnwjmrcfhriknqi")) + Utf16Le(origin) + QByteArray("\r\0\n\0", 4);
  for (const char c : content) {
    // Each byte becomes its value plus 12, as a little-endian word. 0x41 gives 77, the bytes 4D
    // 00; 0xFF gives 267, the bytes 0B 01.
    const int word = static_cast<unsigned char>(c) + 12;
    bytes.append(static_cast<char>(word & 0xFF));
    bytes.append(static_cast<char>(word >> 8));
  }
  return bytes;
}

int RunWithFileSizeLimit(qint64 limitBytes, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // A write past the limit then fails with EFBIG instead of killing the process.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(255);
    ::_exit(body() & 0xFF);
  }
  int status = 0;
  // A failed wait, or a child ended by a signal, also answers -1.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

QuarantineTest::QuarantineTest() { EXPECT_TRUE(drive_.isValid()); }

QString QuarantineTest::QuarantineFolder() const {
  return home_.DataHome() + QStringLiteral("/Morvelhaven Lab/Pylondex/quarantine/");
}

QStringList QuarantineTest::QuarantineNames() const {
  QStringList names;
  platform::ListFolder(QuarantineFolder(), [&](const platform::FolderEntry& entry) {
    names.append(entry.name);
    return true;
  });
  names.sort();
  return names;
}

}  // namespace pylondex::testing
