// The quarantine folder as the quarantine page lists and empties it, with good files beside
// damaged and foreign ones, links, a FIFO, a folder and a name that is not UTF-8.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include "platform/files/native_path.h"
#include "quarantine/quarantine_format.h"
#include "quarantine/quarantine_list.h"
#include "quarantine/store.h"
#include "tests/support/quarantine_fixture.h"

namespace pylondex {
namespace {

using testing::PathExists;
using testing::QuarantineBytes;
using testing::ReadBytes;
using testing::Utf16Le;
using testing::WriteBytes;

// Each test fills the folder that GetQuarantineFolder makes. In() appends the name directly, so
// that folder path ends with a separator.
class QuarantineListTest : public testing::QuarantineTest {
 protected:
  void SetUp() override { ASSERT_TRUE(GetQuarantineFolder(folder_)); }

  QString In(const QString& name) const { return folder_ + name; }

  // Collects (origin, path) pairs in the order ListQuarantineFiles hands them over, with the
  // receiver returning true to ask for more. When listed is given, it gets ListQuarantineFiles'
  // own result.
  std::vector<std::pair<QString, QString>> List(bool* listed = nullptr) const {
    std::vector<std::pair<QString, QString>> entries;
    const bool ok = ListQuarantineFiles(folder_, [&](QuarantineEntry&& entry) {
      entries.emplace_back(entry.origin, entry.path);
      return true;
    });
    if (listed) *listed = ok;
    return entries;
  }

  // Calls ::symlink on native bytes and returns its result, 0 on success.
  static int Symlink(const QString& target, const QString& link) {
    return ::symlink(platform::NativePath(target).constData(), platform::NativePath(link).constData());
  }

  QString folder_;
};

using Entries = std::vector<std::pair<QString, QString>>;

TEST_F(QuarantineListTest, ListsReadableQuarantineFilesInNameOrderAndPassesOverTheRest) {
  const QString magic = QStringLiteral("dcnwjmrcfhriknqi");
  const QString longOrigin = QStringLiteral("/media/STICK/") + QString(600, QLatin1Char('d')) + QStringLiteral("/run.exe");
  ASSERT_TRUE(WriteBytes(In(QStringLiteral("b.exe.qua")), QuarantineBytes(QStringLiteral("/media/STICK/b.exe"), "MZ")));
  // An upper-case extension is still taken as a quarantine file, and its content is empty.
  ASSERT_TRUE(WriteBytes(In(QStringLiteral("A.INF.QUA")), QuarantineBytes(QStringLiteral("/media/STICK/A.INF"), "")));
  ASSERT_TRUE(WriteBytes(In(QStringLiteral("long.qua")), QuarantineBytes(longOrigin, "MZ")));
  // The header ends inside the path: what is there is the origin.
  ASSERT_TRUE(WriteBytes(In(QStringLiteral("cut.qua")), Utf16Le(magic + QStringLiteral("/media/ST"))));
  // Not quarantine files: foreign bytes, a cut magic, a path beyond any real one, a NUL in the path.
  ASSERT_TRUE(WriteBytes(In(QStringLiteral("foreign.qua")), QByteArray(64, 'x')));
  // 10 characters of magic, 20 bytes: too short to match.
  ASSERT_TRUE(WriteBytes(In(QStringLiteral("short.qua")), Utf16Le(magic.left(10))));
  // One unit more than kMaxOriginUnits with no line end, so the path never ends within the bound.
  ASSERT_TRUE(WriteBytes(In(QStringLiteral("endless.qua")),
                         Utf16Le(magic + QString(kMaxOriginUnits + 1, QLatin1Char('p')))));
  // After the magic come '/', 'm', a NUL unit, 'x', and then CR LF.
  ASSERT_TRUE(WriteBytes(In(QStringLiteral("nul.qua")), Utf16Le(magic) + QByteArray("/\0m\0\0\0x\0\r\0\n\0", 12)));
  // Quarantine files in all but their extension or their kind.
  ASSERT_TRUE(WriteBytes(In(QStringLiteral("notes.txt")), QuarantineBytes(QStringLiteral("/media/notes.txt"), "")));
  ASSERT_TRUE(QDir().mkpath(In(QStringLiteral("folder.qua"))));
  ASSERT_EQ(::mkfifo(platform::NativePath(In(QStringLiteral("pipe.qua"))).constData(), 0600), 0);
  const QString outside = Drive() + QStringLiteral("/outside.qua");
  ASSERT_TRUE(WriteBytes(outside, QuarantineBytes(QStringLiteral("/media/outside"), "")));
  // link.qua leads to a real quarantine file outside the folder, yet it must still be passed over.
  ASSERT_EQ(Symlink(outside, In(QStringLiteral("link.qua"))), 0);

  bool listed = false;
  const Entries entries = List(&listed);
  EXPECT_TRUE(listed);
  // Only the four readable files are listed, in name order. The text file, the folder, the pipe,
  // the link and the broken ones are left out.
  EXPECT_EQ(entries, (Entries{{QStringLiteral("/media/STICK/A.INF"), In(QStringLiteral("A.INF.QUA"))},
                              {QStringLiteral("/media/STICK/b.exe"), In(QStringLiteral("b.exe.qua"))},
                              {QStringLiteral("/media/ST"), In(QStringLiteral("cut.qua"))},
                              {longOrigin, In(QStringLiteral("long.qua"))}}));
  // Nothing that was passed over was touched.
  EXPECT_EQ(ReadBytes(In(QStringLiteral("foreign.qua"))), QByteArray(64, 'x'));
  // The pipe is still there, and listing did not block on it.
  EXPECT_TRUE(PathExists(In(QStringLiteral("pipe.qua"))));
}

TEST_F(QuarantineListTest, NamesThatAreNotUtf8AreListedAndReadBack) {
  const QString name = platform::DecodeFileName(QByteArray("caf\xe9\xff.exe.qua"));
  ASSERT_TRUE(WriteBytes(In(name), QuarantineBytes(QStringLiteral("/media/STICK/caf.exe"), "MZ")));
  const Entries entries = List();
  ASSERT_EQ(entries.size(), 1u);
  // The path handed back keeps the original bytes 0xe9 0xff, not a lossy conversion of them.
  EXPECT_EQ(platform::NativePath(entries[0].second), platform::NativePath(folder_) + "caf\xe9\xff.exe.qua");
  EXPECT_EQ(entries[0].first, QStringLiteral("/media/STICK/caf.exe"));
}

TEST_F(QuarantineListTest, StopsWhenTheReceiverIsGoneAndFailsForAMissingFolder) {
  for (const char* name : {"a.qua", "b.qua", "c.qua"}) {
    ASSERT_TRUE(WriteBytes(In(QLatin1String(name)), QuarantineBytes(QStringLiteral("/m/x"), "")));
  }
  int seen = 0;
  // The receiver returns false on its second call. Listing then stops without a third call and
  // reports false.
  EXPECT_FALSE(ListQuarantineFiles(folder_, [&](QuarantineEntry&&) { return ++seen < 2; }));
  EXPECT_EQ(seen, 2);
  // A folder that does not exist makes the listing fail.
  EXPECT_FALSE(ListQuarantineFiles(Drive() + QStringLiteral("/missing/"), [](QuarantineEntry&&) { return true; }));
}

TEST_F(QuarantineListTest, DeletesOnlyRegularFilesDirectlyInTheFolder) {
  const QString good = In(QStringLiteral("run.exe.qua"));
  ASSERT_TRUE(WriteBytes(good, QuarantineBytes(QStringLiteral("/m/run.exe"), "MZ")));
  // Mode 0400: removing a file depends on its folder's permission, not its own, so the read-only
  // file still goes.
  ASSERT_EQ(::chmod(platform::NativePath(good).constData(), 0400), 0);  // read-only: still goes
  EXPECT_TRUE(DeleteQuarantineFile(folder_, good));
  EXPECT_FALSE(PathExists(good));

  // A link in the folder leads out of it: neither the link nor its target is deleted.
  const QString target = Drive() + QStringLiteral("/precious.qua");
  ASSERT_TRUE(WriteBytes(target, "precious"));
  ASSERT_EQ(Symlink(target, In(QStringLiteral("link.qua"))), 0);
  EXPECT_FALSE(DeleteQuarantineFile(folder_, In(QStringLiteral("link.qua"))));
  EXPECT_TRUE(PathExists(In(QStringLiteral("link.qua"))));
  EXPECT_EQ(ReadBytes(target), QByteArray("precious"));

  // A folder holding a link to the drive: no path through it leaves the folder.
  ASSERT_EQ(Symlink(Drive(), In(QStringLiteral("away"))), 0);
  // This path reaches a real file only through the "away" link, and is refused.
  EXPECT_FALSE(DeleteQuarantineFile(folder_, In(QStringLiteral("away/precious.qua"))));
  ASSERT_TRUE(QDir().mkpath(In(QStringLiteral("sub"))));
  ASSERT_TRUE(WriteBytes(In(QStringLiteral("sub/x.qua")), "x"));
  // A regular file in a subfolder is out of reach, as it is not directly in the folder.
  EXPECT_FALSE(DeleteQuarantineFile(folder_, In(QStringLiteral("sub/x.qua"))));
  // A ".." that leads back into the same folder's subfolder is refused as well.
  EXPECT_FALSE(DeleteQuarantineFile(folder_, In(QStringLiteral("../quarantine/sub/x.qua"))));
  // A path outside the folder altogether is refused.
  EXPECT_FALSE(DeleteQuarantineFile(folder_, target));
  EXPECT_FALSE(DeleteQuarantineFile(folder_, In(QStringLiteral("sub"))));
  ASSERT_EQ(::mkfifo(platform::NativePath(In(QStringLiteral("pipe.qua"))).constData(), 0600), 0);
  // A FIFO is not a regular file, so it is not deleted either.
  EXPECT_FALSE(DeleteQuarantineFile(folder_, In(QStringLiteral("pipe.qua"))));
  EXPECT_EQ(ReadBytes(target), QByteArray("precious"));
  EXPECT_TRUE(PathExists(In(QStringLiteral("sub/x.qua"))));
  EXPECT_TRUE(PathExists(In(QStringLiteral("pipe.qua"))));
}

}  // namespace
}  // namespace pylondex
