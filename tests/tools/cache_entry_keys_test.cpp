// Addresses read from browser cache entry files: well-formed entries of each format, keys with
// their prefixes, and truncated or hostile files whose lengths lie.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/files/folder_handle.h"
#include "tests/support/browser_cache_fixture.h"
#include "tests/support/fixture_drive.h"
#include "tools/cache_entry_keys.h"

namespace pylondex {
namespace {

using testing::ChromiumEntry;
using testing::ChromiumEntryBytes;
using testing::FirefoxEntry;
using testing::FirefoxEntryBytes;

// Each helper writes the bytes to one file named "entry" in a temporary folder, overwriting the
// previous call's file. It then reads the key through a folder handle and a child file of it.
class EntryFiles : public ::testing::Test {
 protected:
  QByteArray FirefoxKeyOf(const QByteArray& bytes) {
    Write(bytes);
    const platform::FolderHandle folder = platform::FolderHandle::OpenPath(dir_.path());
    const platform::ChildFile file(folder, "entry");
    return FirefoxEntryKey(file);
  }
  QByteArray ChromiumKeyOf(const QByteArray& bytes) {
    Write(bytes);
    const platform::FolderHandle folder = platform::FolderHandle::OpenPath(dir_.path());
    const platform::ChildFile file(folder, "entry");
    return ChromiumEntryKey(file);
  }

 private:
  // A failed write returns from this helper only; the caller then reads whatever the file holds.
  void Write(const QByteArray& bytes) { ASSERT_TRUE(testing::WriteFile(dir_.path() + QStringLiteral("/entry"), bytes)); }
  QTemporaryDir dir_;
};

TEST_F(EntryFiles, FirefoxKeyOfEachHeaderVersion) {
  // Header versions 1, 2 and 3 each yield the fixture's key unchanged.
  for (const quint32 version : {1u, 2u, 3u}) {
    FirefoxEntry entry;
    entry.version = version;
    EXPECT_EQ(FirefoxKeyOf(FirefoxEntryBytes(entry)), entry.key) << version;
  }
}

TEST_F(EntryFiles, FirefoxKeyAfterContentOfSeveralChunks) {
  // Content over 256 KiB has one chunk hash per chunk before the header.
  FirefoxEntry entry;
  // 600 KiB is three chunks of 256 KiB, the last one partial, so three chunk hashes are written.
  entry.content = QByteArray(600 * 1024, 'x');
  EXPECT_EQ(FirefoxKeyOf(FirefoxEntryBytes(entry)), entry.key);
}

TEST_F(EntryFiles, FirefoxFilesThatLieGiveNoKey) {
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  FirefoxEntry keyTooLong;
  keyTooLong.keySize = 0xFFFFFFFF;
  FirefoxEntry keyOverCap;
  keyOverCap.key = QByteArray("a,:https://example.org/") + QByteArray(kMaxCacheKeyBytes, 'k');
  FirefoxEntry keySizeOff;
  keySizeOff.keySize = keySizeOff.key.size() + 3;  // the terminating zero is not where it says
  FirefoxEntry offsetBeyond;
  offsetBeyond.metaOffset = 0x7FFFFFFF;
  FirefoxEntry offsetNearEnd;
  // Six bytes before the end: the offset lies inside the file, but too few bytes follow it for a
  // header.
  offsetNearEnd.metaOffset = FirefoxEntryBytes(offsetNearEnd).size() - 6;
  const QByteArray whole = FirefoxEntryBytes({});
  // Every case must give an empty key. The file is too short, a length or offset points past the
  // end, the terminating zero isn't where the size puts it, or the key exceeds kMaxCacheKeyBytes.
  const Case cases[] = {
      {"empty file", {}},
      {"shorter than the offset", "abc"},
      {"key size beyond the file", FirefoxEntryBytes(keyTooLong)},
      {"key longer than the cap", FirefoxEntryBytes(keyOverCap)},
      {"key size off by a few", FirefoxEntryBytes(keySizeOff)},
      {"metadata offset beyond the file", FirefoxEntryBytes(offsetBeyond)},
      {"metadata offset with no room for a header", FirefoxEntryBytes(offsetNearEnd)},
      {"truncated in the key", whole.left(whole.size() - 30)},
      {"only content", QByteArray(5000, '\xff')},
  };
  for (const Case& c : cases) EXPECT_TRUE(FirefoxKeyOf(c.bytes).isEmpty()) << c.what;
}

TEST_F(EntryFiles, ChromiumKey) {
  // A default entry gives back its own key.
  const ChromiumEntry entry;
  EXPECT_EQ(ChromiumKeyOf(ChromiumEntryBytes(entry)), entry.key);
}

TEST_F(EntryFiles, ChromiumFilesThatLieGiveNoKey) {
  ChromiumEntry wrongMagic;
  wrongMagic.magic = 0x1122334455667788ULL;
  ChromiumEntry keyTooLong;
  keyTooLong.keyLength = 0xFFFFFFFF;
  ChromiumEntry keyBeyondFile;
  keyBeyondFile.content.clear();
  // With no content the key is the last thing in the file, so a length one byte longer runs off
  // the end.
  keyBeyondFile.keyLength = keyBeyondFile.key.size() + 1;
  ChromiumEntry keyOverCap;
  // One byte over the cap.
  keyOverCap.key = QByteArray(kMaxCacheKeyBytes + 1, 'k');
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"empty file", {}},
      {"truncated header", ChromiumEntryBytes({}).left(20)},
      {"wrong magic", ChromiumEntryBytes(wrongMagic)},
      {"key length beyond the file", ChromiumEntryBytes(keyTooLong)},
      {"key one byte beyond the file", ChromiumEntryBytes(keyBeyondFile)},
      {"key longer than the cap", ChromiumEntryBytes(keyOverCap)},
  };
  for (const Case& c : cases) EXPECT_TRUE(ChromiumKeyOf(c.bytes).isEmpty()) << c.what;
}

// Only the part after the ":" tag is the address. Tags are comma-separated, and a doubled comma
// stays inside a tag value, as in "a,,b". Keys without ":", with nothing after it, or with a space
// in the address give an empty string.
TEST(CacheKeyAddress, Firefox) {
  struct Case {
    QByteArray key;
    QString address;
  };
  const Case cases[] = {
      {"a,:https://example.org/page.html", QStringLiteral("https://example.org/page.html")},
      {":http://plain.example/", QStringLiteral("http://plain.example/")},
      {"O^userContextId=2,a,:https://contained.example/x?y=1", QStringLiteral("https://contained.example/x?y=1")},
      {"O^firstPartyDomain=a,,b,p,:https://comma.example/", QStringLiteral("https://comma.example/")},
      {"~1234,:https://id.example/", QStringLiteral("https://id.example/")},
      {"a,p,", QString()},
      {"no tags at all", QString()},
      {"a,:", QString()},
      {"a,:https://bad.example/with space", QString()},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressOfFirefoxKey(c.key), c.address) << c.key.constData();
}

// The "1/0/" prefix and the "_dk_" site pair are stripped to reach the address. A "_dk_" key with
// no address, an empty key, or one with a control byte gives an empty string.
TEST(CacheKeyAddress, Chromium) {
  struct Case {
    QByteArray key;
    QString address;
  };
  const Case cases[] = {
      {"1/0/_dk_https://example.org https://example.org https://example.org/app.js", QStringLiteral("https://example.org/app.js")},
      {"https://plain.example/img.png", QStringLiteral("https://plain.example/img.png")},
      {"1/0/https://flags.example/", QStringLiteral("https://flags.example/")},
      {"_dk_https://site.example", QString()},
      {"", QString()},
      {"https://control.example/\x01", QString()},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressOfChromiumKey(c.key), c.address) << c.key.constData();
}

}  // namespace
}  // namespace pylondex
