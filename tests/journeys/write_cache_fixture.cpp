// write_cache_fixture CACHE_HOME: fills CACHE_HOME with browser disk caches as the browsers write
// them (a Firefox profile, a Chromium and a Chrome profile), for the tools journey. Prints one line
// per cache entry: the address the entry cached, a tab, and the entry's files separated by tabs.
// Beside the entries it writes the files that describe a cache but are no entry (Firefox's index,
// Chromium's index and index-dir), which a clean must leave.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>

#include "tests/support/browser_cache_fixture.h"

namespace {

using pylondex::testing::ChromiumCacheFolder;
using pylondex::testing::ChromiumEntry;
using pylondex::testing::ChromiumEntryBytes;
using pylondex::testing::FirefoxEntriesFolder;
using pylondex::testing::FirefoxEntry;
using pylondex::testing::FirefoxEntryBytes;

bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void Report(const QString& address, const QStringList& files) {
  std::printf("%s\t%s\n", address.toUtf8().constData(), files.join(QLatin1Char('\t')).toUtf8().constData());
}

bool FirefoxProfile(const QString& cacheHome) {
  const QString entries = FirefoxEntriesFolder(cacheHome, QStringLiteral("k3x9.default-release"));
  const struct {
    const char* file;
    const char* address;
  } pages[] = {{"0A1B2C3D4E5F60718293A4B5C6D7E8F901234567", "https://example.org/page.html"},
               {"1B2C3D4E5F60718293A4B5C6D7E8F9012345678A", "https://cdn.example.net/style.css"}};
  for (const auto& page : pages) {
    FirefoxEntry entry;
    entry.key = QByteArray("a,:") + page.address;
    const QString path = entries + QLatin1Char('/') + QLatin1String(page.file);
    if (!Write(path, FirefoxEntryBytes(entry))) return false;
    Report(QString::fromLatin1(page.address), {path});
  }
  // The cache's index lies beside the entries folder.
  return Write(QFileInfo(entries).path() + QStringLiteral("/index"), QByteArray(24, '\0'));
}

bool ChromiumProfile(const QString& cacheHome, const QString& browser, const QString& profile, const char* hash,
                     const char* address) {
  const QString folder = ChromiumCacheFolder(cacheHome, browser, profile);
  ChromiumEntry entry;
  entry.key = QByteArray("1/0/_dk_https://example.org https://example.org ") + address;
  const QString base = folder + QLatin1Char('/') + QLatin1String(hash);
  const QStringList files{base + QStringLiteral("_0"), base + QStringLiteral("_1"), base + QStringLiteral("_s")};
  if (!Write(files[0], ChromiumEntryBytes(entry)) || !Write(files[1], "second stream") ||
      !Write(files[2], "sparse data"))
    return false;
  Report(QString::fromLatin1(address), files);
  return Write(folder + QStringLiteral("/index"), QByteArray(16, '\0')) &&
         QDir().mkpath(folder + QStringLiteral("/index-dir")) &&
         Write(folder + QStringLiteral("/index-dir/the-real-index"), QByteArray(32, '\0'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: write_cache_fixture CACHE_HOME\n", stderr);
    return 2;
  }
  const QString cacheHome = QFile::decodeName(argv[1]);
  const bool written =
      FirefoxProfile(cacheHome) &&
      ChromiumProfile(cacheHome, QStringLiteral("chromium"), QStringLiteral("Default"), "0123456789abcdef",
                      "https://example.org/app.js") &&
      ChromiumProfile(cacheHome, QStringLiteral("google-chrome"), QStringLiteral("Profile 1"), "fedcba9876543210",
                      "https://static.example.com/logo.png");
  if (!written) {
    std::fputs("write_cache_fixture: a fixture file could not be written\n", stderr);
    return 1;
  }
  return 0;
}
