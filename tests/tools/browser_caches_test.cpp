// Deleting the entries of fixture browser caches: what each entry is named, that every entry goes
// and nothing else does, links removed without touching their targets, and stopping on request.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "tests/support/browser_cache_fixture.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/temp_home.h"
#include "tools/browser_caches.h"

namespace pylondex {
namespace {

using testing::ChromiumCacheFolder;
using testing::ChromiumEntry;
using testing::ChromiumEntryBytes;
using testing::FirefoxEntriesFolder;
using testing::FirefoxEntry;
using testing::FirefoxEntryBytes;
using testing::WriteFile;

// Collects every name the deletion hands to the callback, returning true each time so it never
// stops. The names are sorted because the tests don't rely on the walk's order.
QStringList DeleteAll() {
  QStringList names;
  DeleteBrowserCacheEntries([&](const QString& name) {
    names.append(name);
    return true;
  });
  names.sort();
  return names;
}

QStringList Sorted(QStringList list) {
  list.sort();
  return list;
}

// All entries except "." and "..", hidden and system ones included, so a leftover fifo or dangling
// link still counts.
QStringList FilesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

class BrowserCaches : public ::testing::Test {
 protected:
  // The temporary home's cache folder, where the fixture builds the browser folders.
  QString Cache() const { return home_.CacheHome(); }
  testing::TempHome home_;
};

TEST_F(BrowserCaches, NoCachesNoEntries) {
  // Runs once with no browser folders and once with empty profile folders; both yield no names.
  EXPECT_TRUE(DeleteAll().isEmpty());
  FirefoxEntriesFolder(Cache(), QStringLiteral("abc.default"));
  ChromiumCacheFolder(Cache(), QStringLiteral("chromium"), QStringLiteral("Default"));
  EXPECT_TRUE(DeleteAll().isEmpty());
}

TEST_F(BrowserCaches, EveryEntryOfEveryProfileGoesNamedByItsAddress) {
  const QString firefoxA = FirefoxEntriesFolder(Cache(), QStringLiteral("abc.default"));
  const QString firefoxB = FirefoxEntriesFolder(Cache(), QStringLiteral("xyz.work"));
  const QString chromium = ChromiumCacheFolder(Cache(), QStringLiteral("chromium"), QStringLiteral("Default"));
  const QString chrome = ChromiumCacheFolder(Cache(), QStringLiteral("google-chrome"), QStringLiteral("Profile 1"));

  FirefoxEntry one;
  // Firefox entries are named by the address after the key's tags, so both this key and the
  // container-tagged one below give bare URLs.
  one.key = "a,:https://one.example/";
  FirefoxEntry two;
  two.key = "O^userContextId=1,:https://two.example/x.js";
  ASSERT_TRUE(WriteFile(firefoxA + QStringLiteral("/0123456789ABCDEF0123456789ABCDEF01234567"), FirefoxEntryBytes(one)));
  ASSERT_TRUE(WriteFile(firefoxB + QStringLiteral("/89ABCDEF0123456789ABCDEF0123456789ABCDEF"), FirefoxEntryBytes(two)));
  // One Chromium entry in three files: named once, all three gone.
  ChromiumEntry three;
  // Named by the last space-separated part, the address after the "_dk_" site pair.
  three.key = "1/0/_dk_https://three.example https://three.example https://three.example/a.css";
  // The same bytes in all three stream files; the expected list holds this address once.
  for (const char* stream : {"_0", "_1", "_s"}) {
    ASSERT_TRUE(WriteFile(chromium + QStringLiteral("/0011223344556677") + QLatin1String(stream), ChromiumEntryBytes(three)));
  }
  ChromiumEntry four;
  four.key = "https://four.example/b.png";
  ASSERT_TRUE(WriteFile(chrome + QStringLiteral("/8899aabbccddeeff_0"), ChromiumEntryBytes(four)));
  // The cache's own index is no entry, and stays for the browser to mend.
  ASSERT_TRUE(WriteFile(chromium + QStringLiteral("/index"), "index"));

  EXPECT_EQ(DeleteAll(), Sorted({QStringLiteral("https://one.example/"), QStringLiteral("https://two.example/x.js"),
                                 QStringLiteral("https://three.example/a.css"), QStringLiteral("https://four.example/b.png")}));
  EXPECT_TRUE(FilesIn(firefoxA).isEmpty());
  EXPECT_TRUE(FilesIn(firefoxB).isEmpty());
  // Only the index survives in that folder; every other folder is emptied.
  EXPECT_EQ(FilesIn(chromium), QStringList{QStringLiteral("index")});
  EXPECT_TRUE(FilesIn(chrome).isEmpty());
}

// Only an entry's "_0" file holds its key; the listing may meet its other files first.
TEST_F(BrowserCaches, AChromiumEntryIsNamedByTheKeyInItsFirstStream) {
  const QString chromium = ChromiumCacheFolder(Cache(), QStringLiteral("chromium"), QStringLiteral("Default"));
  QStringList addresses;
  // Sixteen entries whose base names end in two hex digits (n = 10 gives "...0a"), each with a
  // keyless _1 and _s file. Each address must appear once, and no file may stay.
  for (int n = 0; n < 16; ++n) {
    const QString address = QStringLiteral("https://entry-%1.example/").arg(n);
    ChromiumEntry entry;
    entry.key = "1/0/_dk_https://example.org https://example.org " + address.toUtf8();
    const QString base = chromium + QStringLiteral("/00000000000000%1").arg(n, 2, 16, QLatin1Char('0'));
    ASSERT_TRUE(WriteFile(base + QStringLiteral("_0"), ChromiumEntryBytes(entry)));
    ASSERT_TRUE(WriteFile(base + QStringLiteral("_1"), "the second stream, without a key"));
    ASSERT_TRUE(WriteFile(base + QStringLiteral("_s"), "sparse ranges, without a key"));
    addresses.append(address);
  }
  EXPECT_EQ(DeleteAll(), Sorted(addresses));
  EXPECT_TRUE(FilesIn(chromium).isEmpty());
}

// A key size of 0x7FFFFFFF, an empty file, a wrong magic number and a name that fits no entry
// pattern give no key. Each is therefore named by its full path, and still deleted.
TEST_F(BrowserCaches, EntriesWithoutATrustedKeyAreNamedByTheirFile) {
  const QString firefox = FirefoxEntriesFolder(Cache(), QStringLiteral("p.default"));
  const QString chromium = ChromiumCacheFolder(Cache(), QStringLiteral("chromium"), QStringLiteral("Default"));
  FirefoxEntry lying;
  lying.keySize = 0x7FFFFFFF;
  ChromiumEntry foreign;
  foreign.magic = 42;
  ASSERT_TRUE(WriteFile(firefox + QStringLiteral("/LYING"), FirefoxEntryBytes(lying)));
  ASSERT_TRUE(WriteFile(firefox + QStringLiteral("/EMPTY"), {}));
  ASSERT_TRUE(WriteFile(chromium + QStringLiteral("/0123456789abcdef_0"), ChromiumEntryBytes(foreign)));
  ASSERT_TRUE(WriteFile(chromium + QStringLiteral("/stray"), "x"));

  EXPECT_EQ(DeleteAll(), Sorted({firefox + QStringLiteral("/LYING"), firefox + QStringLiteral("/EMPTY"),
                                 chromium + QStringLiteral("/0123456789abcdef_0"), chromium + QStringLiteral("/stray")}));
  EXPECT_TRUE(FilesIn(firefox).isEmpty());
  EXPECT_TRUE(FilesIn(chromium).isEmpty());
}

// Links are named by their own path, so the valid entry behind the Chromium link gives no address.
TEST_F(BrowserCaches, LinksAreRemovedAndTheirTargetsSurvive) {
  const QString firefox = FirefoxEntriesFolder(Cache(), QStringLiteral("p.default"));
  const QString chromium = ChromiumCacheFolder(Cache(), QStringLiteral("chromium"), QStringLiteral("Default"));
  const QString target = home_.Root() + QStringLiteral("/precious.txt");
  // A valid entry elsewhere: a link to it must not even be read.
  const QString elsewhereEntry = home_.Root() + QStringLiteral("/elsewhere_0");
  ASSERT_TRUE(WriteFile(target, "keep me"));
  ASSERT_TRUE(WriteFile(elsewhereEntry, ChromiumEntryBytes({})));
  ASSERT_TRUE(QFile::link(target, firefox + QStringLiteral("/LINK")));
  ASSERT_TRUE(QFile::link(elsewhereEntry, chromium + QStringLiteral("/0123456789abcdef_0")));
  // A link to a folder in the entries' place is removed, not walked.
  const QString folderTarget = home_.Root() + QStringLiteral("/folder");
  ASSERT_TRUE(WriteFile(folderTarget + QStringLiteral("/inside"), "keep me too"));
  ASSERT_TRUE(QFile::link(folderTarget, firefox + QStringLiteral("/FOLDERLINK")));

  EXPECT_EQ(DeleteAll(), Sorted({firefox + QStringLiteral("/LINK"), firefox + QStringLiteral("/FOLDERLINK"),
                                 chromium + QStringLiteral("/0123456789abcdef_0")}));
  EXPECT_TRUE(FilesIn(firefox).isEmpty());
  EXPECT_TRUE(FilesIn(chromium).isEmpty());
  // The file target, the entry behind the link and the file inside the linked folder all remain.
  QFile kept(target);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "keep me");
  EXPECT_TRUE(QFileInfo::exists(elsewhereEntry));
  EXPECT_TRUE(QFileInfo::exists(folderTarget + QStringLiteral("/inside")));
}

// Opening a fifo to read a key could block until a writer appears. The test expects the deletion
// to return, naming the fifo by its path and removing it.
TEST_F(BrowserCaches, AFifoInTheCacheIsRemovedWithoutWaitingOnIt) {
  const QString firefox = FirefoxEntriesFolder(Cache(), QStringLiteral("p.default"));
  const QString fifo = firefox + QStringLiteral("/FIFO");
  // Mode 0600: read and write for the owner only.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_EQ(DeleteAll(), QStringList{fifo});
  EXPECT_TRUE(FilesIn(firefox).isEmpty());
}

TEST_F(BrowserCaches, FoldersReachedThroughLinksAreNotCleaned) {
  // A profile, and a whole browser folder, that are links to folders shaped like caches elsewhere.
  const QString elsewhere = home_.Root() + QStringLiteral("/elsewhere");
  const QString farFirefox = FirefoxEntriesFolder(elsewhere, QStringLiteral("far.default"));
  const QString farChromium = ChromiumCacheFolder(elsewhere, QStringLiteral("chromium"), QStringLiteral("Default"));
  ASSERT_TRUE(WriteFile(farFirefox + QStringLiteral("/ENTRY"), FirefoxEntryBytes({})));
  ASSERT_TRUE(WriteFile(farChromium + QStringLiteral("/0123456789abcdef_0"), ChromiumEntryBytes({})));
  ASSERT_TRUE(QDir().mkpath(Cache() + QStringLiteral("/mozilla/firefox")));
  ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/mozilla/firefox/far.default"),
                          Cache() + QStringLiteral("/mozilla/firefox/far.default")));
  ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/chromium"), Cache() + QStringLiteral("/chromium")));

  // Neither linked folder is walked: no name is handed, and each far folder keeps its one file.
  EXPECT_TRUE(DeleteAll().isEmpty());
  EXPECT_EQ(FilesIn(farFirefox).size(), 1);
  EXPECT_EQ(FilesIn(farChromium).size(), 1);
}

TEST_F(BrowserCaches, AnEntryThatCantBeDeletedIsListedAndTheRestGo) {
  const QString firefox = FirefoxEntriesFolder(Cache(), QStringLiteral("p.default"));
  FirefoxEntry held;
  held.key = ":https://held.example/";
  FirefoxEntry free;
  free.key = ":https://free.example/";
  ASSERT_TRUE(WriteFile(firefox + QStringLiteral("/HELD"), FirefoxEntryBytes(held)));
  ASSERT_TRUE(WriteFile(firefox + QStringLiteral("/FREE"), FirefoxEntryBytes(free)));
  // The test is skipped when the immutable flag could not be applied.
  testing::Immutable immutable(firefox + QStringLiteral("/HELD"));
  if (!immutable.IsSet()) GTEST_SKIP() << "the file system can't make a file immutable here";
  // The held entry's address is still handed to the callback even though its file stays; the free
  // one is deleted.
  EXPECT_EQ(DeleteAll(), Sorted({QStringLiteral("https://free.example/"), QStringLiteral("https://held.example/")}));
  EXPECT_EQ(FilesIn(firefox), QStringList{QStringLiteral("HELD")});
}

TEST_F(BrowserCaches, StopsWhenAsked) {
  const QString firefox = FirefoxEntriesFolder(Cache(), QStringLiteral("p.default"));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(WriteFile(firefox + QStringLiteral("/E%1").arg(i), FirefoxEntryBytes({})));
  int handed = 0;
  // The second call returns false (++handed makes 2, and 2 < 2 fails), and no third entry is
  // handed.
  DeleteBrowserCacheEntries([&](const QString&) { return ++handed < 2; });
  EXPECT_EQ(handed, 2);
  // Two of the five files are gone, so the entry whose callback returned false was removed too.
  EXPECT_EQ(FilesIn(firefox).size(), 3);
}

}  // namespace
}  // namespace pylondex
