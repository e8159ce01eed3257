#include "tests/support/quarantine_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>

#include "platform/file_api.h"
#include "platform/native_path.h"

namespace pylondex::testing {

bool WriteBytes(const QString& path, const QByteArray& content) {
  QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
  const int fd = ::open(platform::NativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size();
  return ::close(fd) == 0 && written;
}

QByteArray ReadBytes(const QString& path) {
  const int fd = ::open(platform::NativePath(path).constData(), O_RDONLY);
  if (fd < 0) return {};
  QByteArray content("");
  char block[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, block, sizeof block)) > 0) content.append(block, got);
  ::close(fd);
  return got < 0 ? QByteArray() : content;
}

bool PathExists(const QString& path) {
  struct stat info {};
  return ::lstat(platform::NativePath(path).constData(), &info) == 0;
}

QByteArray AllByteValues() {
  QByteArray bytes;
  for (int value = 0; value < 256; ++value) bytes.append(static_cast<char>(value));
  return bytes;
}

QByteArray Utf16Le(const QString& text) {
  QByteArray bytes;
  for (const QChar c : text) {
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(c.unicode() >> 8));
  }
  return bytes;
}

QByteArray QuarantineBytes(const QString& origin, const QByteArray& content) {
  QByteArray bytes = Utf16Le(QStringLiteral("dcnwjmrcfhriknqi")) + Utf16Le(origin) + QByteArray("\r\0\n\0", 4);
  for (const char c : content) {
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
