// Quarantining and restoring through real files: a temporary folder stands for the drive, another for
// the user's home with its data folder and desktop.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include <algorithm>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "detect/autorun.h"
#include "detect/delete_threat.h"
#include "platform/files/file_api.h"
#include "platform/files/native_path.h"
#include "quarantine/quarantine_reader.h"
#include "quarantine/store.h"
#include "tests/support/quarantine_fixture.h"

namespace pylondex {
namespace {

using testing::AllByteValues;
using testing::PathExists;
using testing::QuarantineBytes;
using testing::ReadBytes;
using testing::Utf16Le;
using testing::WriteBytes;


class QuarantineStoreTest : public testing::QuarantineTest {};

// Permission bits of the path itself, read with lstat so that a link is not followed. Returns 0
// when the path can't be read.
mode_t ModeOf(const QString& path) {
  struct stat info {};
  return ::lstat(platform::NativePath(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(QuarantineStoreTest, FolderIsMadeInTheUserDataFolderForItsOwnerOnly) {
  // With umask 0 the process masks nothing, so a mode of 0700 must come from GetQuarantineFolder
  // itself.
  const mode_t saved = ::umask(0);
  QString folder;
  EXPECT_TRUE(GetQuarantineFolder(folder));
  ::umask(saved);
  // QuarantineFolder() is the path the fixture expects inside the temporary home's data folder.
  EXPECT_EQ(folder, QuarantineFolder());
  EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST_F(QuarantineStoreTest, FolderLeftOpenByAnOlderBuildIsClosed) {
  QDir().mkpath(QuarantineFolder());
  ::chmod(platform::NativePath(QuarantineFolder()).constData(), 0755);
  QString folder;
  EXPECT_TRUE(GetQuarantineFolder(folder));
  // The existing folder's mode is narrowed to 0700 rather than kept.
  EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST_F(QuarantineStoreTest, FileInPlaceOfTheFolderIsNoFolderAndNothingIsDeleted) {
  QDir().mkpath(QuarantineFolder());
  QDir().rmdir(QuarantineFolder());
  // QuarantineFolder() ends with a slash, and chopped(1) names the same path as a file, so a
  // regular file now sits where the folder belongs.
  ASSERT_TRUE(WriteBytes(QuarantineFolder().chopped(1), "not a folder"));
  QString folder = QStringLiteral("stale");
  EXPECT_FALSE(GetQuarantineFolder(folder));
  // The stale value was cleared on failure.
  EXPECT_TRUE(folder.isEmpty());

  const QString threat = Drive() + QStringLiteral("/run.exe");
  ASSERT_TRUE(WriteBytes(threat, "MZ"));
  // With no folder to copy into, the threat is not deleted.
  EXPECT_FALSE(DeleteThreat(threat, {Drive()}));
  EXPECT_EQ(ReadBytes(threat), QByteArray("MZ"));
}

TEST_F(QuarantineStoreTest, DataFolderInAnotherLetterCaseHoldsTheQuarantine) {
  // The folder two levels above the quarantine folder, which is expected to be made only if no
  // other spelling exists.
  const QString maker = QDir::cleanPath(QuarantineFolder() + QStringLiteral("../.."));
  // A sibling of that folder, spelled in another letter case, which already exists.
  const QString otherCase = QDir::cleanPath(maker + QStringLiteral("/../morvelhaven lab"));
  ASSERT_TRUE(QDir().mkpath(otherCase));

  const QString threat = Drive() + QStringLiteral("/run.exe");
  ASSERT_TRUE(WriteBytes(threat, "MZ"));
  EXPECT_TRUE(DeleteThreat(threat, {Drive()}));
  EXPECT_FALSE(PathExists(threat));
  // The copy went under the spelling already on disk.
  const QString qua = otherCase + QStringLiteral("/Pylondex/quarantine/run.exe.qua");
  EXPECT_EQ(ReadBytes(qua), QuarantineBytes(threat, "MZ"));
  // The expected spelling was never made beside it.
  EXPECT_FALSE(PathExists(maker));  // no second spelling beside the one found

  EXPECT_EQ(RestoreQuarantinedFile(qua), restore::kToOrigin);
  EXPECT_EQ(ReadBytes(threat), QByteArray("MZ"));
}

TEST_F(QuarantineStoreTest, EmptyFileBecomesHeaderOnly) {
  const QString threat = Drive() + QStringLiteral("/empty.vbs");
  ASSERT_TRUE(WriteBytes(threat, ""));
  EXPECT_TRUE(DeleteThreat(threat, {Drive()}));
  EXPECT_FALSE(PathExists(threat));
  const QByteArray qua = ReadBytes(QuarantineFolder() + QStringLiteral("empty.vbs.qua"));
  // 32 bytes of magic, 2 per unit of the path and 4 for CR LF, with no body.
  EXPECT_EQ(qua.size(), 36 + 2 * threat.size());
  EXPECT_EQ(qua, QuarantineBytes(threat, {}));
}

TEST_F(QuarantineStoreTest, SmallFileByteForByte) {
  const QString threat = Drive() + QStringLiteral("/a.exe");
  ASSERT_TRUE(WriteBytes(threat, QByteArray::fromHex("0041f3f4ff")));
  EXPECT_TRUE(DeleteThreat(threat, {Drive()}));
  // Each content byte plus 12 as a little-endian word: 0x00 gives 0x000c, 0x41 gives 0x004d, 0xf3
  // gives 0x00ff, 0xf4 gives 0x0100 and 0xff gives 0x010b. The last two carry into the high byte.
  const QByteArray expected = QByteArray::fromHex(
                                  "6400 6300 6e00 7700 6a00 6d00 7200 6300 6600 6800 7200 6900 6b00 6e00 7100 6900") +
                              Utf16Le(threat) + QByteArray::fromHex("0d00 0a00 0c00 4d00 ff00 0001 0b01");
  EXPECT_EQ(ReadBytes(QuarantineFolder() + QStringLiteral("a.exe.qua")), expected);
}

TEST_F(QuarantineStoreTest, EveryByteValueQuarantinesAndRestores) {
  const QString threat = Drive() + QStringLiteral("/bytes.com");
  ASSERT_TRUE(WriteBytes(threat, AllByteValues()));
  EXPECT_TRUE(DeleteThreat(threat, {Drive()}));
  const QString qua = QuarantineFolder() + QStringLiteral("bytes.com.qua");
  EXPECT_EQ(ReadBytes(qua), QuarantineBytes(threat, AllByteValues()));
  // Two bytes per content byte, so 256 bytes give a 512-byte body.
  EXPECT_EQ(ReadBytes(qua).size(), 36 + 2 * threat.size() + 2 * 256);

  EXPECT_EQ(RestoreQuarantinedFile(qua), restore::kToOrigin);
  EXPECT_EQ(ReadBytes(threat), AllByteValues());
}

TEST_F(QuarantineStoreTest, ContentOfEverySizeRoundTrips) {
  // Blocks follow the file's size between a small block and a mebibyte: sizes at both bounds, and
  // several read blocks of either side with a tail that fills none.
  const qint64 sizes[] = {0, 1, 4095, 4096, 4097, 300000, 2 * QuarantineReader::kBlockBytes + 12345};
  for (const qint64 size : sizes) {
    SCOPED_TRACE(size);
    QByteArray content;
    // A fixed pattern, so that the expected quarantine bytes can be rebuilt from the content.
    for (qint64 i = 0; i < size; ++i) content.append(static_cast<char>((i * 7919) >> 3));
    const QString name = QStringLiteral("size%1.exe").arg(size);
    const QString threat = Drive() + QLatin1Char('/') + name;
    ASSERT_TRUE(WriteBytes(threat, content));
    EXPECT_TRUE(DeleteThreat(threat, {Drive()}));
    const QString qua = QuarantineFolder() + name + QStringLiteral(".qua");
    EXPECT_EQ(ReadBytes(qua), QuarantineBytes(threat, content));
    EXPECT_EQ(RestoreQuarantinedFile(qua), restore::kToOrigin);
    EXPECT_EQ(ReadBytes(threat), content);
  }
}

TEST_F(QuarantineStoreTest, AutorunMovedAsideIsQuarantinedUnderItsNewName) {
  const QString moved = Drive() + QStringLiteral("/autorun.inf.ren");
  ASSERT_TRUE(WriteBytes(moved, "[autorun]\r\nopen=x.exe\r\n"));
  // The path given is autorun.inf, but only autorun.inf.ren exists. The renamed file is the one
  // quarantined, and its header records that name.
  EXPECT_TRUE(DeleteThreat(Drive() + QStringLiteral("/autorun.inf"), {Drive()}));
  EXPECT_FALSE(PathExists(moved));
  EXPECT_EQ(QuarantineNames(), QStringList{QStringLiteral("autorun.inf.ren.qua")});
  EXPECT_EQ(ReadBytes(QuarantineFolder() + QStringLiteral("autorun.inf.ren.qua")),
            QuarantineBytes(moved, "[autorun]\r\nopen=x.exe\r\n"));
}

TEST_F(QuarantineStoreTest, PathWrittenInAnotherCaseIsQuarantinedUnderItsRealName) {
  const QString real = Drive() + QStringLiteral("/Setup.EXE");
  ASSERT_TRUE(WriteBytes(real, "payload"));
  // The path given differs from the file only in letter case. The quarantine name and the header
  // use the spelling on disk.
  EXPECT_TRUE(DeleteThreat(Drive() + QStringLiteral("/SETUP.exe"), {Drive()}));
  EXPECT_FALSE(PathExists(real));
  EXPECT_EQ(ReadBytes(QuarantineFolder() + QStringLiteral("Setup.EXE.qua")), QuarantineBytes(real, "payload"));
}

TEST_F(QuarantineStoreTest, NothingToQuarantineCountsAsGone) {
  QDir().mkpath(Drive() + QStringLiteral("/sub.exe"));
  EXPECT_TRUE(DeleteThreat(Drive() + QStringLiteral("/gone.exe"), {Drive()}));
  // A folder at the threat's path also counts as gone, but it is left in place and nothing is
  // copied.
  EXPECT_TRUE(DeleteThreat(Drive() + QStringLiteral("/sub.exe"), {Drive()}));
  EXPECT_TRUE(PathExists(Drive() + QStringLiteral("/sub.exe")));
  EXPECT_TRUE(QuarantineNames().isEmpty());
  // An empty path is the only case here that fails.
  EXPECT_FALSE(DeleteThreat(QString(), {Drive()}));
}

TEST_F(QuarantineStoreTest, QuarantineFileIsNotCopiedAgainButStillDeleted) {
  const QString threat = Drive() + QStringLiteral("/old.exe");
  const QByteArray quaBytes = QuarantineBytes(QStringLiteral("/E/old.exe"), "MZ");
  // The threat's content is already a complete quarantine file.
  ASSERT_TRUE(WriteBytes(threat, quaBytes));
  // Converting it gives kAlreadyQuarantined, and no copy is written.
  EXPECT_EQ(ConvertQuarantineFile(threat, Drive() + QStringLiteral("/copy.qua"), true), convert::kAlreadyQuarantined);
  EXPECT_FALSE(PathExists(Drive() + QStringLiteral("/copy.qua")));

  // DeleteThreat still removes it, without putting a second layer into the quarantine folder.
  EXPECT_TRUE(DeleteThreat(threat, {Drive()}));
  EXPECT_FALSE(PathExists(threat));
  EXPECT_TRUE(QuarantineNames().isEmpty());
}

TEST_F(QuarantineStoreTest, QuarantineFilesAreForTheirOwnerOnly) {
  const QString threat = Drive() + QStringLiteral("/run.exe");
  ASSERT_TRUE(WriteBytes(threat, "MZ"));
  // umask 0, so the modes checked below come from the code and not from the process mask.
  const mode_t saved = ::umask(0);
  EXPECT_TRUE(DeleteThreat(threat, {Drive()}));
  ::umask(saved);
  EXPECT_EQ(ModeOf(QuarantineFolder()), 0700u);
  EXPECT_EQ(ModeOf(QuarantineFolder() + QStringLiteral("run.exe.qua")), 0600u);
}

TEST_F(QuarantineStoreTest, RestoreGoesToTheOriginThenTheDesktopAndNeverOverwrites) {
  const QString threat = Drive() + QStringLiteral("/sub/run.exe");
  ASSERT_TRUE(WriteBytes(threat, "first"));
  ASSERT_TRUE(DeleteThreat(threat, {Drive()}));
  const QString qua = QuarantineFolder() + QStringLiteral("run.exe.qua");

  EXPECT_EQ(RestoreQuarantinedFile(qua), restore::kToOrigin);
  EXPECT_EQ(ReadBytes(threat), QByteArray("first"));
  // The restore keeps the quarantine file, so the same file can be restored again below.
  EXPECT_TRUE(PathExists(qua));  // a restore keeps the quarantine file

  // A different file now sits at the origin. The restore does not overwrite it and goes to the
  // desktop instead.
  ASSERT_TRUE(WriteBytes(threat, "changed since"));
  const QString onDesktop = Desktop() + QStringLiteral("/run.exe");
  EXPECT_EQ(RestoreQuarantinedFile(qua), restore::kToDesktop);
  EXPECT_EQ(ReadBytes(onDesktop), QByteArray("first"));
  EXPECT_EQ(ReadBytes(threat), QByteArray("changed since"));

  ASSERT_TRUE(WriteBytes(onDesktop, "user's own file"));
  // With both places taken, nothing is restored and neither file is touched.
  EXPECT_EQ(RestoreQuarantinedFile(qua), restore::kNotRestored);
  EXPECT_EQ(ReadBytes(onDesktop), QByteArray("user's own file"));
  EXPECT_EQ(ReadBytes(threat), QByteArray("changed since"));
}

TEST_F(QuarantineStoreTest, RestoreGoesToTheDesktopWhenTheDriveIsGone) {
  const QString threat = Drive() + QStringLiteral("/stick/tool.vbs");
  ASSERT_TRUE(WriteBytes(threat, "WScript"));
  ASSERT_TRUE(DeleteThreat(threat, {Drive()}));
  // The origin's folder is gone, so the restore falls back to the desktop.
  ASSERT_TRUE(QDir(Drive() + QStringLiteral("/stick")).removeRecursively());
  EXPECT_EQ(RestoreQuarantinedFile(QuarantineFolder() + QStringLiteral("tool.vbs.qua")), restore::kToDesktop);
  EXPECT_EQ(ReadBytes(Desktop() + QStringLiteral("/tool.vbs")), QByteArray("WScript"));
}

TEST_F(QuarantineStoreTest, SameNameFromTwoFoldersKeepsBothCopies) {
  const QString first = Drive() + QStringLiteral("/a/run.exe");
  const QString second = Drive() + QStringLiteral("/b/run.exe");
  ASSERT_TRUE(WriteBytes(first, "from a"));
  ASSERT_TRUE(WriteBytes(second, "from b"));
  EXPECT_TRUE(DeleteThreat(first, {Drive()}));
  EXPECT_TRUE(DeleteThreat(second, {Drive()}));
  // In name order ' ' (0x20) sorts before '.' (0x2e), so "run.exe (2).qua", which the second
  // threat took, comes first.
  EXPECT_EQ(QuarantineNames(), (QStringList{QStringLiteral("run.exe (2).qua"), QStringLiteral("run.exe.qua")}));

  QString origin;
  EXPECT_TRUE(ReadQuarantineOrigin(QuarantineFolder() + QStringLiteral("run.exe.qua"), origin));
  EXPECT_EQ(origin, first);
  EXPECT_TRUE(ReadQuarantineOrigin(QuarantineFolder() + QStringLiteral("run.exe (2).qua"), origin));
  EXPECT_EQ(origin, second);

  EXPECT_EQ(RestoreQuarantinedFile(QuarantineFolder() + QStringLiteral("run.exe.qua")), restore::kToOrigin);
  EXPECT_EQ(RestoreQuarantinedFile(QuarantineFolder() + QStringLiteral("run.exe (2).qua")), restore::kToOrigin);
  EXPECT_EQ(ReadBytes(first), QByteArray("from a"));
  EXPECT_EQ(ReadBytes(second), QByteArray("from b"));
}

TEST_F(QuarantineStoreTest, ThreadsQuarantiningTheSameNameTakeDifferentFiles) {
  constexpr int kThreads = 8;
  QStringList threats;
  for (int i = 0; i < kThreads; ++i) {
    threats.append(Drive() + QStringLiteral("/d%1/run.exe").arg(i));
    ASSERT_TRUE(WriteBytes(threats.back(), QByteArray("content ") + QByteArray::number(i)));
  }
  QString folder;
  // The folder is made before the threads start, so their race is only over the quarantine names.
  ASSERT_TRUE(GetQuarantineFolder(folder));  // made before the race; the race is over the names

  // Each thread waits at the latch until all eight have arrived, so that their choices of name
  // overlap as much as possible.
  std::latch start(kThreads);
  // char, not bool: std::vector<bool> packs elements into shared bits, so threads writing their
  // own elements would race.
  std::vector<char> results(kThreads, 0);
  std::vector<std::thread> workers;
  for (int i = 0; i < kThreads; ++i) {
    workers.emplace_back([&, i] {
      start.arrive_and_wait();
      results[i] = DeleteThreat(threats[i], {Drive()});
    });
  }
  for (std::thread& worker : workers) worker.join();

  // Every call returned true, which is stored as 1.
  EXPECT_EQ(std::count(results.begin(), results.end(), 1), kThreads);
  const QStringList names = QuarantineNames();
  // Eight separate files here and eight separate origins below: no thread's copy replaced
  // another's.
  ASSERT_EQ(names.size(), kThreads);
  std::set<QString> origins;
  for (const QString& name : names) {
    QString origin;
    EXPECT_TRUE(ReadQuarantineOrigin(QuarantineFolder() + name, origin));
    origins.insert(origin);
    EXPECT_EQ(RestoreQuarantinedFile(QuarantineFolder() + name), restore::kToOrigin);
  }
  EXPECT_EQ(origins.size(), static_cast<size_t>(kThreads));
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(ReadBytes(threats[i]), QByteArray("content ") + QByteArray::number(i));
}

TEST_F(QuarantineStoreTest, NamesThatAreNotUtf8RoundTrip) {
  const QByteArray nativeName("bad\xff\xfe.exe");
  // DecodeFileName turns the bytes 0xff 0xfe, which are not valid UTF-8, into a QString that
  // NativePath turns back into the same bytes.
  const QString threat = Drive() + QLatin1Char('/') + platform::DecodeFileName(nativeName);
  ASSERT_TRUE(WriteBytes(threat, "payload"));
  EXPECT_TRUE(DeleteThreat(threat, {Drive()}));
  EXPECT_FALSE(PathExists(threat));
  const QStringList names = QuarantineNames();
  ASSERT_EQ(names.size(), 1);
  // The quarantine name keeps the exact native bytes, with ".qua" added.
  EXPECT_EQ(platform::NativePath(names[0]), nativeName + ".qua");

  EXPECT_EQ(RestoreQuarantinedFile(QuarantineFolder() + names[0]), restore::kToOrigin);
  EXPECT_EQ(ReadBytes(threat), QByteArray("payload"));
  // The temporary folders are removed through names Qt can't spell.
  platform::DeleteFile(threat);
  platform::DeleteFile(QuarantineFolder() + names[0]);
}

TEST_F(QuarantineStoreTest, LineBreaksInANameDoNotCorruptTheCopy) {
  const QString threat = Drive() + QStringLiteral("/a\r\nb.exe");
  ASSERT_TRUE(WriteBytes(threat, AllByteValues()));
  EXPECT_TRUE(DeleteThreat(threat, {Drive()}));
  EXPECT_FALSE(PathExists(threat));
  const QStringList names = QuarantineNames();
  ASSERT_EQ(names.size(), 1);
  const QString qua = QuarantineFolder() + names[0];
  QString origin;
  EXPECT_TRUE(ReadQuarantineOrigin(qua, origin));
  // The restore goes to the name with U+FFFD for CR and LF, as the header stores it, not to the
  // original name.
  const QString restored = Drive() + QStringLiteral("/a\uFFFD\uFFFDb.exe");
  EXPECT_EQ(origin, restored);
  EXPECT_EQ(RestoreQuarantinedFile(qua), restore::kToOrigin);
  EXPECT_EQ(ReadBytes(restored), AllByteValues());
}

TEST_F(QuarantineStoreTest, LongestFileNameIsQuarantinedAndRestored) {
  // 251 'x' plus ".exe" is 255 bytes, the longest allowed name, and adding ".qua" would make 259.
  const QString threat = Drive() + QLatin1Char('/') + QString(251, QLatin1Char('x')) + QStringLiteral(".exe");
  ASSERT_TRUE(WriteBytes(threat, "long"));
  EXPECT_TRUE(DeleteThreat(threat, {Drive()}));
  EXPECT_FALSE(PathExists(threat));
  const QStringList names = QuarantineNames();
  ASSERT_EQ(names.size(), 1);
  // The name is cut to 251 bytes, dropping ".exe", so that ".qua" fits within 255.
  EXPECT_EQ(names[0], QString(251, QLatin1Char('x')) + QStringLiteral(".qua"));
  // The header holds the whole origin, so the restore recreates the 255-byte name.
  EXPECT_EQ(RestoreQuarantinedFile(QuarantineFolder() + names[0]), restore::kToOrigin);
  EXPECT_EQ(ReadBytes(threat), QByteArray("long"));
}

}  // namespace
}  // namespace pylondex
