/*
 * Checks the file calls the program makes on a Linux file system, each in a new temporary folder.
 * Attributes are read from Samba's user.DOSATTRIB text, from the write bits and from a leading
 * dot, and links are never followed. Paths are looked up without regard to letter case, including
 * letters outside ASCII. Rename, delete and folder listing work on raw names that need not be
 * UTF-8. A ScopedListingCache keeps listings that the program's own changes update and outside
 * changes don't. Paths from an autorun file are resolved only to plain files on the drive, and
 * only real folders reach a folder opener.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/desktop/folder_opener.h"
#include "platform/files/file_api.h"
#include "platform/files/folder_listing.h"
#include "platform/files/native_path.h"
#include "tests/support/fixture_drive.h"

namespace pylondex::platform {
namespace {

using testing::SetHidden;
using testing::WriteFile;

// Each test gets its own QTemporaryDir, removed with the fixture.
class FileApi : public ::testing::Test {
 protected:
  // Writes a file under the temporary folder, making any folders in the relative path; the write
  // is checked with EXPECT, so the path comes back even if the write failed.
  QString Make(const QString& relative, const QByteArray& content = "x") {
    const QString path = dir_.path() + QLatin1Char('/') + relative;
    EXPECT_TRUE(WriteFile(path, content));
    return path;
  }
  QString Root() const { return dir_.path(); }
  QTemporaryDir dir_;
};

// Samba's text decides first, and only a file without it is taken as hidden for a leading dot.
TEST_F(FileApi, AttributesComeFromSambaTextThenFromTheName) {
  const QString plain = Make(QStringLiteral("plain.exe"));
  const QString hidden = Make(QStringLiteral("hidden.exe"));
  const QString system = Make(QStringLiteral("system.exe"));
  const QString dotted = Make(QStringLiteral(".dotted.exe"));
  const QString dottedShown = Make(QStringLiteral(".shown.exe"));
  ASSERT_TRUE(SetHidden(hidden));
  // Ten bytes: the text 0x4, a NUL, then other bytes; only kSystem is expected, so the text is
  // read up to the NUL.
  ASSERT_EQ(::lsetxattr(NativePath(system).constData(), "user.DOSATTRIB", "0x4\0binary", 10, 0), 0);
  ASSERT_TRUE(SetHidden(dottedShown, false));  // DOS attributes present: the dot no longer counts

  // No stored text and no dot: kNormal.
  EXPECT_EQ(GetFileAttributes(plain), attr::kNormal);
  // SetHidden stores hidden and archive together, so both come back.
  EXPECT_EQ(GetFileAttributes(hidden), attr::kHidden | attr::kArchive);
  EXPECT_EQ(GetFileAttributes(system), attr::kSystem);
  EXPECT_EQ(GetFileAttributes(dotted), attr::kHidden);
  // Stored attributes without hidden win over the dot, leaving archive alone.
  EXPECT_EQ(GetFileAttributes(dottedShown), attr::kArchive);
  EXPECT_EQ(GetFileAttributes(Root()), attr::kDirectory);
  // A path that doesn't exist reads as kInvalid, not as kNormal.
  EXPECT_EQ(GetFileAttributes(Root() + QStringLiteral("/missing")), attr::kInvalid);
}

// Mode 0444 has no write bit at all and reads as kReadOnly; setting kNormal gives the write bits
// back, so the file reads normal again.
TEST_F(FileApi, ReadOnlyFollowsTheWriteBits) {
  const QString file = Make(QStringLiteral("ro.txt"));
  ASSERT_EQ(::chmod(NativePath(file).constData(), 0444), 0);
  EXPECT_EQ(GetFileAttributes(file), attr::kReadOnly);
  EXPECT_TRUE(SetFileAttributes(file, attr::kNormal));
  EXPECT_EQ(GetFileAttributes(file), attr::kNormal);
}

// A link reads as kReparsePoint whatever its target holds, and setting attributes on it fails
// instead of reaching the target.
TEST_F(FileApi, SymbolicLinksAreNeverFollowed) {
  const QString target = Make(QStringLiteral("target.exe"));
  ASSERT_TRUE(SetHidden(target));
  const QString link = Root() + QStringLiteral("/link.exe");
  ASSERT_TRUE(QFile::link(target, link));
  EXPECT_EQ(GetFileAttributes(link), attr::kReparsePoint);
  EXPECT_FALSE(SetFileAttributes(link, attr::kNormal));
  // The target still has what SetHidden gave it before the link was made.
  EXPECT_EQ(GetFileAttributes(target), attr::kHidden | attr::kArchive);  // untouched
}

TEST_F(FileApi, SetAttributesWritesHiddenAndClearsIt) {
  const QString file = Make(QStringLiteral("f.vbs"));
  // Hidden, system and read-only are set together and all three read back, with nothing added.
  ASSERT_TRUE(SetFileAttributes(file, attr::kHidden | attr::kSystem | attr::kReadOnly));
  EXPECT_EQ(GetFileAttributes(file), attr::kHidden | attr::kSystem | attr::kReadOnly);
  ASSERT_TRUE(SetFileAttributes(file, attr::kNormal));
  EXPECT_EQ(GetFileAttributes(file), attr::kNormal);
  // A dot name cleared to normal is no longer hidden either.
  const QString dotted = Make(QStringLiteral(".d.vbs"));
  ASSERT_TRUE(SetFileAttributes(dotted, attr::kNormal));
  EXPECT_EQ(GetFileAttributes(dotted), attr::kNormal);
}

// An existing spelling comes back as it is, another spelling of case comes back as the disk spells
// it, for folders too. A name that only starts like one found gives nothing, and a relative path
// is never looked up.
TEST_F(FileApi, FindPathIgnoresLetterCase) {
  const QString file = Make(QStringLiteral("Sub Dir/Setup.EXE"));
  EXPECT_EQ(FindPath(file), file);
  EXPECT_EQ(FindPath(Root() + QStringLiteral("/sub dir/setup.exe")), file);
  EXPECT_EQ(FindPath(Root() + QStringLiteral("/SUB DIR")), Root() + QStringLiteral("/Sub Dir"));
  EXPECT_TRUE(FindPath(Root() + QStringLiteral("/sub dir/setup.ex")).isEmpty());
  EXPECT_TRUE(FindPath(QStringLiteral("relative/path")).isEmpty());
}

// Paths written in other ways than plainly: each answer is the path as it exists.
TEST_F(FileApi, FindPathOfPathsWrittenOddly) {
  Make(QStringLiteral("Sub/B.txt"));
  Make(QStringLiteral("Sub/b.txt"));
  struct Case {
    const char* written;
    const char* found;  // null: nothing
  };
  // B.txt and b.txt both exist; an exact spelling, even with doubled slashes, .. or a trailing
  // slash, comes back as written. Only when no exact spelling exists is a case match taken: B,
  // 0x42, sorts before b, 0x62, so /sub/./b.TXT gives /Sub/./B.txt, keeping the dot part as
  // written.
  const Case cases[] = {
      {"/Sub/b.txt/", "/Sub/b.txt"},        // a trailing slash: the file as written, not another spelling
      {"//Sub//B.txt", "//Sub//B.txt"},     // there as written
      {"/Sub/../Sub/b.txt", "/Sub/../Sub/b.txt"},
      {"/sub/./b.TXT", "/Sub/./B.txt"},     // only other spellings: the first in sorted order
      {"/Sub/B.TXT", "/Sub/B.txt"},
      {"/Sub/missing/b.txt", nullptr},
      {"/SUB/MISSING", nullptr},
  };
  for (const Case& c : cases) {
    // A null found means FindPath must give an empty string.
    const QString expected = c.found ? Root() + QString::fromUtf8(c.found) : QString();
    EXPECT_EQ(FindPath(Root() + QString::fromUtf8(c.written)), expected) << c.written;
  }
}

// Renaming onto an existing name fails and leaves that file's content; onto a free name it moves
// the file.
TEST_F(FileApi, RenameNeverReplaces) {
  const QString a = Make(QStringLiteral("a"), "A");
  const QString b = Make(QStringLiteral("b"), "B");
  EXPECT_FALSE(RenamePath(a, b));
  QFile kept(b);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("B"));
  EXPECT_TRUE(RenamePath(a, Root() + QStringLiteral("/c")));
  EXPECT_FALSE(QFile::exists(a));
}

// DeleteFile refuses a folder and gives false, leaving it in place.
TEST_F(FileApi, DeleteRemovesFilesNotFolders) {
  const QString file = Make(QStringLiteral("x.exe"));
  QDir(Root()).mkdir(QStringLiteral("folder"));
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(DeleteFile(Root() + QStringLiteral("/folder")));
}

// The bytes 0xff 0xfe are no UTF-8; the listed name must still join into a path that gives back
// the same bytes and can be read.
TEST_F(FileApi, ListFolderKeepsNamesThatAreNotUtf8) {
  const QByteArray raw = NativePath(Root()) + "/bad\xff\xfename.exe";
  FILE* f = ::fopen(raw.constData(), "w");
  ASSERT_NE(f, nullptr);
  ::fclose(f);
  QDir(Root()).mkdir(QStringLiteral("dir"));
  QStringList names;
  bool sawDirectory = false;
  ASSERT_TRUE(ListFolder(Root(), [&](const FolderEntry& entry) {
    names << entry.name;
    if (entry.name == QLatin1String("dir")) sawDirectory = entry.isDirectory;
    return true;
  }));
  EXPECT_TRUE(sawDirectory);
  ASSERT_EQ(names.size(), 2);
  // The listing order isn't fixed, so the odd name is whichever of the two isn't dir.
  const QString odd = names[0] == QLatin1String("dir") ? names[1] : names[0];
  EXPECT_EQ(NativePath(JoinPath(Root(), odd)), raw);  // the name opens again
  EXPECT_NE(GetFileAttributes(JoinPath(Root(), odd)), attr::kInvalid);
  // A folder that doesn't exist makes ListFolder fail instead of listing nothing.
  EXPECT_FALSE(ListFolder(Root() + QStringLiteral("/missing"), [](const FolderEntry&) { return true; }));
}

// While the cache lives, lookups use the listings it keeps; the program's own rename and delete
// update them, so no answer goes stale.
TEST_F(FileApi, CachedListingsFollowTheProgramsOwnChanges) {
  Make(QStringLiteral("Autorun.INF"));
  QDir(Root()).mkdir(QStringLiteral("Sub"));
  const ScopedListingCache cache;
  EXPECT_EQ(FindPath(Root() + QStringLiteral("/autorun.inf")), Root() + QStringLiteral("/Autorun.INF"));
  ASSERT_TRUE(RenamePath(Root() + QStringLiteral("/Autorun.INF"), Root() + QStringLiteral("/autorun.inf.ren")));
  EXPECT_TRUE(FindPath(Root() + QStringLiteral("/AUTORUN.INF")).isEmpty());
  EXPECT_EQ(FindPath(Root() + QStringLiteral("/AUTORUN.INF.REN")), Root() + QStringLiteral("/autorun.inf.ren"));
  // Moved into another folder: both folders are read again.
  ASSERT_TRUE(RenamePath(Root() + QStringLiteral("/autorun.inf.ren"), Root() + QStringLiteral("/Sub/Moved.ren")));
  EXPECT_EQ(FindPath(Root() + QStringLiteral("/sub/moved.ren")), Root() + QStringLiteral("/Sub/Moved.ren"));
  EXPECT_TRUE(FindPath(Root() + QStringLiteral("/AUTORUN.INF.REN")).isEmpty());
  ASSERT_TRUE(DeleteFile(Root() + QStringLiteral("/Sub/Moved.ren")));
  EXPECT_TRUE(FindPath(Root() + QStringLiteral("/sub/MOVED.REN")).isEmpty());
  int entries = 0;
  // The comma expression counts each entry and still returns true; Sub must be listed empty after
  // the delete.
  ListFolder(Root() + QStringLiteral("/Sub"), [&](const FolderEntry&) { return ++entries, true; });
  EXPECT_EQ(entries, 0);
}

// Paths that an autorun file may give, resolved inside a drive's root.
TEST_F(FileApi, ResolveFileInsideStaysOnTheDrive) {
  Make(QStringLiteral("Setup.EXE"));
  Make(QStringLiteral("bin/run.exe"));
  // Makes a real folder named C: holding evil.exe, so the C:\evil.exe case below is refused for
  // its form, not for a missing file.
  Make(QStringLiteral("C:/evil.exe"));  // a folder named like a drive on a Linux file system
  QTemporaryDir outside;
  ASSERT_TRUE(WriteFile(outside.path() + QStringLiteral("/payload.exe"), "x"));
  ASSERT_TRUE(QFile::link(outside.path(), Root() + QStringLiteral("/escape")));
  ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/payload.exe"), Root() + QStringLiteral("/link.exe")));
  ASSERT_TRUE(QFile::link(QStringLiteral("bin/run.exe"), Root() + QStringLiteral("/inner.exe")));

  struct Case {
    const char* relative;
    const char* expected;  // relative to the root, or "" for no file
  } cases[] = {
      {"\\setup.exe", "Setup.EXE"},
      {"setup.exe", "Setup.EXE"},
      {"\\BIN\\RUN.exe", "bin/run.exe"},
      {"bin/run.exe", "bin/run.exe"},
      {".\\bin\\\\run.exe", "bin/run.exe"},
      {"\\bin", ""},                      // a folder is no file
      {"..\\etc\\passwd", ""},
      {"bin\\..\\Setup.EXE", ""},
      {"C:\\evil.exe", ""},
      {"\\escape\\payload.exe", ""},      // symbolic link to a folder off the drive
      {"link.exe", ""},                   // symbolic link to a file off the drive
      {"inner.exe", ""},                  // even a link that stays on the drive is not followed
      {"missing.exe", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    // An empty expected means no file, so the answer must be an empty string.
    const QString expected = *c.expected ? Root() + QLatin1Char('/') + QLatin1String(c.expected) : QString();
    EXPECT_EQ(ResolveFileInside(Root(), QString::fromLatin1(c.relative)), expected) << c.relative;
  }
  // A root that doesn't exist gives nothing even for a name that exists elsewhere.
  EXPECT_TRUE(ResolveFileInside(Root() + QStringLiteral("/missing-root"), QStringLiteral("setup.exe")).isEmpty());
  // The system reads a name up to a NUL: "notes.txt<NUL>.exe" would be looked at as notes.txt and
  // answered as a program.
  Make(QStringLiteral("notes.txt"));
  // Each name below would reach an existing file if read up to the NUL, so both must be refused.
  const QChar nul(u'\0');
  EXPECT_TRUE(ResolveFileInside(Root(), QStringLiteral("notes.txt") + nul + QStringLiteral(".exe")).isEmpty());
  EXPECT_TRUE(ResolveFileInside(Root(), QStringLiteral("bin") + nul + QStringLiteral("x/run.exe")).isEmpty());
}

// The path must name, exactly as written, a plain file below the root; FindPath-style case
// matching, links, folders, .., doubled slashes, the root itself and a sibling folder whose name
// begins with the root's all give false.
TEST_F(FileApi, IsFileInsideTakesRealFoldersOnly) {
  Make(QStringLiteral("Setup.EXE"));
  Make(QStringLiteral("bin/run.exe"));
  Make(QStringLiteral("a:b.exe"));  // a name Linux allows: no drive letter here
  QTemporaryDir outside;
  ASSERT_TRUE(WriteFile(outside.path() + QStringLiteral("/payload.exe"), "x"));
  ASSERT_TRUE(QFile::link(outside.path(), Root() + QStringLiteral("/escape")));
  ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/payload.exe"), Root() + QStringLiteral("/link.exe")));

  struct Case {
    QString path;
    bool inside;
  } cases[] = {
      {Root() + QStringLiteral("/Setup.EXE"), true},
      {Root() + QStringLiteral("/bin/run.exe"), true},
      {Root() + QStringLiteral("/a:b.exe"), true},
      {Root() + QStringLiteral("/setup.exe"), false},  // names as written: the caller resolved them
      {Root() + QStringLiteral("/bin"), false},        // a folder is no file
      {Root() + QStringLiteral("/escape/payload.exe"), false},
      {Root() + QStringLiteral("/link.exe"), false},
      {Root() + QStringLiteral("/bin/../Setup.EXE"), false},
      {Root() + QStringLiteral("//Setup.EXE"), false},
      {Root() + QStringLiteral("/missing.exe"), false},
      {Root(), false},
      {Root() + QStringLiteral("x/Setup.EXE"), false},  // a sibling whose name starts like the root
      {outside.path() + QStringLiteral("/payload.exe"), false},
      {Root() + QStringLiteral("/Setup.EXE") + QChar(u'\0') + QStringLiteral("x.exe"), false},  // the system stops at a NUL
  };
  for (const Case& c : cases) EXPECT_EQ(IsFileInside(Root(), c.path), c.inside) << c.path.toStdString();
  // A trailing slash on the root is accepted.
  EXPECT_TRUE(IsFileInside(Root() + QLatin1Char('/'), Root() + QStringLiteral("/Setup.EXE")));
  // An empty root contains nothing.
  EXPECT_FALSE(IsFileInside(QString(), Root() + QStringLiteral("/Setup.EXE")));
}

// Only an existing real folder is handed to the opener, and only once here; a missing opener, a
// file, a link to a folder and a missing path all give false without a call.
TEST_F(FileApi, OnlyRealFoldersReachTheFolderOpener) {
  Make(QStringLiteral("folder/file.exe"));
  ASSERT_TRUE(QFile::link(Root() + QStringLiteral("/folder"), Root() + QStringLiteral("/linked")));
  QStringList opened;
  EXPECT_FALSE(OpenFolder(Root() + QStringLiteral("/folder"), {}));  // no opener
  const FolderOpener recorder = [&](const QString& folder) {
    opened.append(folder);
    return true;
  };
  EXPECT_TRUE(OpenFolder(Root() + QStringLiteral("/folder"), recorder));
  EXPECT_FALSE(OpenFolder(Root() + QStringLiteral("/folder/file.exe"), recorder));  // a file is never handed on
  EXPECT_FALSE(OpenFolder(Root() + QStringLiteral("/linked"), recorder));
  EXPECT_FALSE(OpenFolder(Root() + QStringLiteral("/missing"), recorder));
  EXPECT_EQ(opened, QStringList{Root() + QStringLiteral("/folder")});
  // The opener's failure is the answer.
  EXPECT_FALSE(OpenFolder(Root() + QStringLiteral("/folder"), [](const QString&) { return false; }));
}

// Asked of the disk, and of a folder already listed in a scope that keeps listings: the same
// answers, and the path as the folder spells it.
TEST(FileExists, FilesOnlyWithNamesMatchedWithoutRegardToCase) {
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/Setup.EXE");
  ASSERT_TRUE(WriteFile(file, "x"));
  QDir(dir.path()).mkdir(QStringLiteral("folder.exe"));
  ASSERT_TRUE(QFile::link(file, dir.path() + QStringLiteral("/link.exe")));
  // A name with accented letters written as UTF-8; the last case checks that case matching reaches
  // letters outside ASCII.
  ASSERT_TRUE(WriteFile(dir.path() + QString::fromUtf8("/\xc3\x89T\xc3\xa9.exe"), "x"));
  const struct {
    const char* name;
    bool exists;
    // FindPath still answers for a folder or link that FileExists refuses, since only FileExists
    // asks for a plain file.
    const char* found;  // what FindPath answers
  } cases[] = {
      {"Setup.EXE", true, "Setup.EXE"},     {"setup.exe", true, "Setup.EXE"},   {"folder.exe", false, "folder.exe"},
      {"FOLDER.EXE", false, "folder.exe"},  {"link.exe", false, "link.exe"},    {"missing.exe", false, ""},
      {"\xc3\x89T\xc3\xa9.exe", true, "\xc3\x89T\xc3\xa9.exe"}, {"\xc3\xa9t\xc3\xa9.EXE", true, "\xc3\x89T\xc3\xa9.exe"},
  };
  // Runs every case once against the disk and once against a kept listing, so both ways must
  // agree.
  const auto check = [&](const char* how) {
    for (const auto& c : cases) {
      const QString path = dir.path() + QLatin1Char('/') + QString::fromUtf8(c.name);
      EXPECT_EQ(FileExists(path), c.exists) << how << ' ' << c.name;
      const QString found = *c.found ? dir.path() + QLatin1Char('/') + QString::fromUtf8(c.found) : QString();
      EXPECT_EQ(FindPath(path), found) << how << ' ' << c.name;
    }
  };
  check("from the disk");
  {
    const ScopedListingCache cache;
    FolderListing scratch;
    // The listing is read now, inside the cache scope, so check then answers from it.
    ASSERT_NE(ListingOf(NativePath(dir.path()), scratch), nullptr);
    check("from the listing");
    // The listed folder answers as it was listed, with the program's own changes only.
    ASSERT_TRUE(WriteFile(dir.path() + QStringLiteral("/later.exe"), "x"));
    // The file was written by other means after the folder was listed, so the kept listing doesn't
    // see it.
    EXPECT_FALSE(FileExists(dir.path() + QStringLiteral("/later.exe")));
  }
  // Once the scope ends the disk is asked again and the file is found.
  EXPECT_TRUE(FileExists(dir.path() + QStringLiteral("/later.exe")));
  // An empty path is never an existing file.
  EXPECT_FALSE(FileExists(QString()));
}

// The name is set on every call, even a failing one, so no earlier value remains.
TEST(FileNameOf, TakesTheTextAfterTheLastSlash) {
  QString name = QStringLiteral("stale");
  EXPECT_TRUE(FileNameOf(QStringLiteral("/media/E/autorun.inf"), name));
  EXPECT_EQ(name, QStringLiteral("autorun.inf"));
  // A trailing slash still counts: the call succeeds with an empty name.
  EXPECT_TRUE(FileNameOf(QStringLiteral("/media/E/"), name));
  EXPECT_EQ(name, QString());
  // With no slash there is no name; the call fails and the name is left empty.
  EXPECT_FALSE(FileNameOf(QStringLiteral("noslash.exe"), name));
  EXPECT_EQ(name, QString());
}

}  // namespace
}  // namespace pylondex::platform
