// Conversion result codes, foreign and damaged quarantine files, and write failures: every one ends
// in a result code and leaves no partial file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "detect/autorun.h"
#include "detect/delete_threat.h"
#include "platform/files/native_path.h"
#include "quarantine/store.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/quarantine_fixture.h"

namespace pylondex {
namespace {

using testing::PathExists;
using testing::QuarantineBytes;
using testing::ReadBytes;
using testing::RunWithFileSizeLimit;
using testing::Utf16Le;
using testing::WriteBytes;

// The magic as the format stores it: 16 characters in UTF-16LE, so 32 bytes. The damaged-file
// cases below cut it short or build headers on it by hand.
const QByteArray kMagic = Utf16Le(QStringLiteral("dcnwjmrcfhriknqi"));

class ConversionTest : public testing::QuarantineTest {};

// Plain-to-quarantine direction (third argument true). Each bad input must map to its own result
// code and leave no output file.
TEST_F(ConversionTest, ToQuarantineResultCodes) {
  const QString plain = Drive() + QStringLiteral("/run.exe");
  const QString taken = Drive() + QStringLiteral("/taken.qua");
  ASSERT_TRUE(WriteBytes(plain, "MZ"));
  ASSERT_TRUE(WriteBytes(taken, "earlier quarantine file"));
  // On this platform QFile::link makes a symbolic link. A link at the plain path must be refused,
  // not followed.
  ASSERT_TRUE(QFile::link(plain, Drive() + QStringLiteral("/link.exe")));
  // A FIFO at the plain path: opening it for reading would block until a writer came, so it must
  // be refused without waiting or the test hangs.
  ASSERT_EQ(::mkfifo(platform::NativePath(Drive() + QStringLiteral("/fifo.exe")).constData(), 0600), 0);
  QDir().mkpath(Drive() + QStringLiteral("/folder.exe"));
  struct Case {
    const char* what;
    QString plain;
    QString quarantine;
    int code;
  };
  const QString out = Drive() + QStringLiteral("/out.qua");
  // A folder, a link and a FIFO at the plain path all give kPlainFileFailed. A taken name or a
  // missing folder at the output gives kQuarantineFileFailed.
  const Case cases[] = {
      {"no plain path", {}, out, convert::kMissingPath},
      {"no quarantine path", plain, {}, convert::kMissingPath},
      {"plain file missing", Drive() + QStringLiteral("/none.exe"), out, convert::kPlainFileFailed},
      {"plain path is a folder", Drive() + QStringLiteral("/folder.exe"), out, convert::kPlainFileFailed},
      {"plain path is a symbolic link", Drive() + QStringLiteral("/link.exe"), out, convert::kPlainFileFailed},
      {"plain path is a FIFO (never waited on)", Drive() + QStringLiteral("/fifo.exe"), out, convert::kPlainFileFailed},
      {"quarantine name taken", plain, taken, convert::kQuarantineFileFailed},
      {"quarantine folder missing", plain, Drive() + QStringLiteral("/no/out.qua"), convert::kQuarantineFileFailed},
  };
  // Every case writes to the same out path, so a leftover from one case would also fail the checks
  // of every later case.
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertQuarantineFile(c.plain, c.quarantine, true), c.code) << c.what;
    EXPECT_FALSE(PathExists(out)) << c.what;
  }
  // The taken quarantine name still holds its own bytes: a name in use is not overwritten.
  EXPECT_EQ(ReadBytes(taken), QByteArray("earlier quarantine file"));
  // After all the failures, the same plain file and out path succeed, which shows nothing was left
  // in the way.
  EXPECT_EQ(ConvertQuarantineFile(plain, out, true), convert::kWritten);
  EXPECT_EQ(ReadBytes(out), QuarantineBytes(plain, "MZ"));
}

// Quarantine-to-plain direction (third argument false), with the same checks of codes and
// leftovers.
TEST_F(ConversionTest, FromQuarantineResultCodes) {
  const QString qua = Drive() + QStringLiteral("/good.qua");
  ASSERT_TRUE(WriteBytes(qua, QuarantineBytes(QStringLiteral("/E/x"), "MZ")));
  // 64 bytes of 'x' carry no magic, so this file counts as foreign rather than damaged.
  ASSERT_TRUE(WriteBytes(Drive() + QStringLiteral("/foreign.qua"), QByteArray(64, 'x')));
  QDir().mkpath(Drive() + QStringLiteral("/folder.qua"));
  const QString taken = Drive() + QStringLiteral("/taken.exe");
  ASSERT_TRUE(WriteBytes(taken, "user's file"));
  // A link at the target must not be written through, even when it leads nowhere yet.
  const QString victim = Drive() + QStringLiteral("/victim");
  // The link points at a path that does not exist yet, so writing through it would create victim.
  ASSERT_TRUE(QFile::link(victim, Drive() + QStringLiteral("/link.exe")));
  struct Case {
    const char* what;
    QString plain;
    QString quarantine;
    int code;
  };
  const QString out = Drive() + QStringLiteral("/out.exe");
  // A missing or folder quarantine path gives kQuarantineFileFailed, and a file without the magic
  // gives kNotQuarantineFile. A taken name, a missing folder or a dangling link at the output
  // gives kPlainFileFailed.
  const Case cases[] = {
      {"no plain path", {}, qua, convert::kMissingPath},
      {"no quarantine path", out, {}, convert::kMissingPath},
      {"quarantine file missing", out, Drive() + QStringLiteral("/none.qua"), convert::kQuarantineFileFailed},
      {"quarantine path is a folder", out, Drive() + QStringLiteral("/folder.qua"), convert::kQuarantineFileFailed},
      {"no magic", out, Drive() + QStringLiteral("/foreign.qua"), convert::kNotQuarantineFile},
      {"plain name taken", taken, qua, convert::kPlainFileFailed},
      {"plain folder missing", Drive() + QStringLiteral("/no/out.exe"), qua, convert::kPlainFileFailed},
      {"plain name is a dangling link", Drive() + QStringLiteral("/link.exe"), qua, convert::kPlainFileFailed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertQuarantineFile(c.plain, c.quarantine, false), c.code) << c.what;
    EXPECT_FALSE(PathExists(out)) << c.what;
  }
  EXPECT_EQ(ReadBytes(taken), QByteArray("user's file"));
  // The dangling link was not followed: victim was never created.
  EXPECT_FALSE(PathExists(victim));
  EXPECT_EQ(ConvertQuarantineFile(out, qua, false), convert::kWritten);
  // The good file decodes back to its two content bytes.
  EXPECT_EQ(ReadBytes(out), QByteArray("MZ"));
}

TEST_F(ConversionTest, DamagedAndForeignQuarantineFiles) {
  const QString origin = Drive() + QStringLiteral("/back.exe");
  // A rooted origin of exactly 4096 UTF-16 units: the slash plus 4095 'a'.
  const QString longest = QLatin1Char('/') + QString(4096 - 1, QLatin1Char('a'));
  struct Case {
    const char* what;
    QByteArray bytes;
    bool originRead;
    QString origin;
    int restored;
    QByteArray content;  // of the restored file
  };
  // A header that ends without CR LF still yields the path read so far. A lone byte after a whole
  // word is dropped, so "\x0c" after "ab" is ignored. An origin one unit past the 4096 bound, or
  // one holding a NUL, is not read at all.
  const Case cases[] = {
      {"shorter than the magic", kMagic.left(20), false, {}, restore::kNotRestored, {}},
      {"foreign file", QByteArray(80, 'x'), false, {}, restore::kNotRestored, {}},
      {"magic only", kMagic, true, {}, restore::kNotRestored, {}},
      {"no line end", kMagic + Utf16Le(origin), true, origin, restore::kToOrigin, ""},
      {"odd byte after the path", kMagic + Utf16Le(origin) + "\x01", true, origin, restore::kToOrigin, ""},
      {"odd-length body", QuarantineBytes(origin, "ab") + "\x0c", true, origin, restore::kToOrigin, "ab"},
      {"origin at the bound", kMagic + Utf16Le(longest) + QByteArray("\r\0\n\0", 4), true, longest,
       restore::kNotRestored, {}},
      {"origin beyond the bound", kMagic + Utf16Le(longest + QLatin1Char('a')), false, {}, restore::kNotRestored, {}},
      {"NUL in the origin", kMagic + Utf16Le(origin).insert(4, QByteArray(2, '\0')) + QByteArray("\r\0\n\0", 4),
       false, {}, restore::kNotRestored, {}},
      {"relative origin", QuarantineBytes(QStringLiteral("back.exe"), "MZ"), true, QStringLiteral("back.exe"),
       restore::kNotRestored, {}},
  };
  const QString qua = QuarantineFolder() + QStringLiteral("case.qua");
  for (const Case& c : cases) {
    // The folder is made before each write so that WriteBytes has somewhere to write.
    QDir().mkpath(QuarantineFolder());
    ASSERT_TRUE(WriteBytes(qua, c.bytes));
    // Starts non-empty, so the test sees ReadQuarantineOrigin replace the output even when it
    // fails, leaving it empty.
    QString read = QStringLiteral("stale");
    EXPECT_EQ(ReadQuarantineOrigin(qua, read), c.originRead) << c.what;
    EXPECT_EQ(read, c.origin) << c.what;
    EXPECT_EQ(RestoreQuarantinedFile(qua), c.restored) << c.what;
    if (c.restored == restore::kToOrigin) {
      EXPECT_EQ(ReadBytes(origin), c.content) << c.what;
    }
    // In every case the quarantine file is still there afterwards, whether or not the restore
    // worked.
    EXPECT_TRUE(PathExists(qua)) << c.what;
    // Clears the restored file, so the next case that restores to the same origin is not turned
    // away by an existing file.
    QFile::remove(origin);
  }
  // The relative origin was not resolved against the working folder.
  EXPECT_FALSE(PathExists(QDir::currentPath() + QStringLiteral("/back.exe")));
  // No case fell back to the desktop, including the ones that read an origin but were not
  // restored.
  EXPECT_TRUE(QDir(Desktop()).isEmpty());
}

// A folder, or an empty path, given as the quarantine file is neither read nor restored.
TEST_F(ConversionTest, QuarantinePathThatIsAFolderIsNotRead) {
  const QString qua = QuarantineFolder() + QStringLiteral("folder.qua");
  QDir().mkpath(qua);
  QString origin;
  EXPECT_FALSE(ReadQuarantineOrigin(qua, origin));
  EXPECT_EQ(RestoreQuarantinedFile(qua), restore::kNotRestored);
  EXPECT_FALSE(ReadQuarantineOrigin(QString(), origin));
  EXPECT_EQ(RestoreQuarantinedFile(QString()), restore::kNotRestored);
}

// A content well beyond the file-size limit of the failure tests.
QByteArray BigContent() {
  // 1 MiB of a fixed pattern (i * 31, truncated to a byte). Its quarantine copy takes two bytes
  // per content byte, far past kSmallLimit.
  QByteArray content(1 << 20, '\0');
  for (int i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31);
  return content;
}

// 64 KiB: small enough that the big copies below fail partway through writing.
constexpr qint64 kSmallLimit = 64 * 1024;

TEST_F(ConversionTest, ThreatIsKeptWhenItsCopyCannotBeWritten) {
  const QString threat = Drive() + QStringLiteral("/big.exe");
  ASSERT_TRUE(WriteBytes(threat, BigContent()));
  QString folder;
  // The quarantine folder is made before the limit applies, so only the copy of the threat runs
  // into it.
  ASSERT_TRUE(GetQuarantineFolder(folder));
  // DeleteThreat runs under the limit, and its bool result comes back as 1 or 0.
  EXPECT_EQ(RunWithFileSizeLimit(kSmallLimit, [&] { return DeleteThreat(threat, {Drive()}) ? 1 : 0; }), 0);
  EXPECT_EQ(ReadBytes(threat), BigContent());
  // Even under the limit, no partial copy is left in the quarantine folder.
  EXPECT_TRUE(QuarantineNames().isEmpty());  // no partial copy left

  // Without the limit the same threat goes.
  EXPECT_TRUE(DeleteThreat(threat, {Drive()}));
  EXPECT_FALSE(PathExists(threat));
}

TEST_F(ConversionTest, WriteErrorsLeaveNoPartialFile) {
  const QString plain = Drive() + QStringLiteral("/big.exe");
  const QString qua = Drive() + QStringLiteral("/big.qua");
  ASSERT_TRUE(WriteBytes(plain, BigContent()));
  // Without a limit this makes the big quarantine file that the second half reads from.
  ASSERT_EQ(ConvertQuarantineFile(plain, qua, true), convert::kWritten);
  const QString out = Drive() + QStringLiteral("/out.qua");
  EXPECT_EQ(RunWithFileSizeLimit(kSmallLimit, [&] { return ConvertQuarantineFile(plain, out, true); }),
            convert::kQuarantineFileFailed);
  EXPECT_FALSE(PathExists(out));
  const QString back = Drive() + QStringLiteral("/back.exe");
  // Decoding the quarantine file back into 1 MiB of content also runs past the 64 KiB limit.
  EXPECT_EQ(RunWithFileSizeLimit(kSmallLimit, [&] { return ConvertQuarantineFile(back, qua, false); }),
            convert::kPlainFileFailed);
  EXPECT_FALSE(PathExists(back));
}

TEST_F(ConversionTest, RestoreThatCannotBeWrittenLeavesNothingAnywhere) {
  const QString threat = Drive() + QStringLiteral("/big.exe");
  ASSERT_TRUE(WriteBytes(threat, BigContent()));
  ASSERT_TRUE(DeleteThreat(threat, {Drive()}));
  // The quarantine name is the threat's file name plus ".qua".
  const QString qua = QuarantineFolder() + QStringLiteral("big.exe.qua");
  const QByteArray quaBytes = ReadBytes(qua);
  // Under the limit, writing fails both at the origin and at the desktop fallback.
  EXPECT_EQ(RunWithFileSizeLimit(kSmallLimit, [&] { return RestoreQuarantinedFile(qua); }), restore::kNotRestored);
  EXPECT_FALSE(PathExists(threat));
  EXPECT_FALSE(PathExists(Desktop() + QStringLiteral("/big.exe")));
  // The quarantine file is byte for byte what it was before the restore.
  EXPECT_EQ(ReadBytes(qua), quaBytes);
}

TEST_F(ConversionTest, FailedDeleteKeepsTheThreatAndDropsItsCopy) {
  const QString threat = Drive() + QStringLiteral("/locked/run.exe");
  ASSERT_TRUE(WriteBytes(threat, "MZ"));
  {
    const testing::Immutable locked(Drive() + QStringLiteral("/locked"));
    // Skipped rather than failed where the folder can't be locked.
    if (!locked.IsSet()) GTEST_SKIP() << "this file system or user can't make a folder immutable";
    // Called twice: the second attempt, after a copy was dropped, fails the same way and also
    // leaves no copy behind.
    EXPECT_FALSE(DeleteThreat(threat, {Drive()}));
    EXPECT_FALSE(DeleteThreat(threat, {Drive()}));
  }
  // The threat itself is untouched by both failed deletes.
  EXPECT_EQ(ReadBytes(threat), QByteArray("MZ"));
  EXPECT_TRUE(QuarantineNames().isEmpty());
}

}  // namespace
}  // namespace pylondex
