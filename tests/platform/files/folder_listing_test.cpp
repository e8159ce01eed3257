// A folder's listing read through its descriptor in batches, and looked up by name without case.
#include "platform/files/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <set>
#include <string>
#include <string_view>

#include "platform/files/native_path.h"
#include "tests/support/fixture_drive.h"

namespace pylondex::platform {
namespace {

// Fixture that owns a temporary folder for each test, with helpers to fill it, open it, gather the
// listed names and count the entries a case-free lookup hands over.
class FolderListingTest : public ::testing::Test {
 protected:
  // Creates empty files named file-0.txt up to file-(files-1).txt. A failed ASSERT here returns
  // only from this helper, not from the calling test.
  void Fill(int files) {
    for (int i = 0; i < files; ++i) ASSERT_TRUE(testing::WriteFile(dir_.filePath(QStringLiteral("file-%1.txt").arg(i)), ""));
  }
  // Returns -1 if the path can't be opened or is not a folder, so callers check the result. The
  // caller owns the descriptor and must close it.
  int OpenFolder() const { return ::open(NativePath(dir_.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }
  // A set hides duplicates, so tests compare its size with the expected entry count to catch an
  // entry listed twice.
  static std::set<std::string> Names(const FolderListing& listing) {
    std::set<std::string> names;
    for (const FolderListing::Entry& entry : listing.Entries()) names.emplace(listing.Name(entry));
    return names;
  }
  static int CountNamed(const FolderListing& listing, std::string_view name) {
    int found = 0;
    // Each entry passed in must equal the name apart from ASCII case. Returning true keeps the
    // walk going, so every match is counted.
    listing.ForEachNamedNoCase(name, [&](const FolderListing::Entry& entry) {
      EXPECT_TRUE(FolderListing::EqualAsciiNoCase(listing.Name(entry), name));
      return ++found, true;
    });
    return found;
  }
  QTemporaryDir dir_;
};

// A folder larger than one batch: every entry comes once, each batch starts where the last ended,
// and the end is told once, after every entry.
TEST_F(FolderListingTest, BatchesOfALargeFolderCoverEveryEntryOnce) {
  // 5000 files plus the folder "sub" make 5001 entries, enough to need several batches.
  Fill(5000);
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
  const int fd = OpenFolder();
  ASSERT_GE(fd, 0);
  FolderListing listing;
  size_t expectedFirst = 0;
  int batches = 0;
  int ends = 0;
  size_t seenAtEnd = 0;
  // firstNew must equal the entry count from the previous call, starting at 0, so batches neither
  // overlap nor skip entries. The call with done set is the last one.
  ASSERT_TRUE(listing.Read(fd, [&](FolderListing& read, size_t firstNew, bool done) {
    EXPECT_EQ(ends, 0) << "nothing comes after the end";
    EXPECT_EQ(firstNew, expectedFirst);
    expectedFirst = read.Entries().size();
    if (done) {
      ++ends;
      seenAtEnd = read.Entries().size();
    } else {
      ++batches;
    }
  }));
  EXPECT_GT(batches, 1);
  EXPECT_EQ(ends, 1);
  // 5000 files plus "sub" gives 5001, so "." and ".." are not listed, and the final call already
  // sees every entry.
  EXPECT_EQ(seenAtEnd, 5001u);
  const std::set<std::string> names = Names(listing);
  EXPECT_EQ(names.size(), 5001u);
  EXPECT_TRUE(names.contains("sub"));
  EXPECT_TRUE(names.contains("file-4999.txt"));
  // Each entry keeps the type the directory read reported, so "sub" must come back as DT_DIR.
  for (const FolderListing::Entry& entry : listing.Entries()) {
    if (listing.Name(entry) == "sub") {
      EXPECT_EQ(entry.type, DT_DIR);
    }
  }

  // The same descriptor read again starts from the first entry.
  FolderListing again;
  // The first Read consumed the descriptor's position, so this one only matches if Read starts
  // again from the top.
  ASSERT_TRUE(again.Read(fd));
  EXPECT_EQ(Names(again), names);
  ::close(fd);
  // A descriptor of -1 is refused with false rather than giving an empty listing.
  EXPECT_FALSE(again.Read(-1));
}

TEST_F(FolderListingTest, LookupWithoutCaseFollowsRenamesAndRemovals) {
  Fill(3);  // file-0.txt .. file-2.txt
  ASSERT_TRUE(testing::WriteFile(dir_.filePath(QStringLiteral("autorun.inf")), ""));
  ASSERT_TRUE(testing::WriteFile(dir_.filePath(QStringLiteral("AutoRun.INF")), ""));
  ASSERT_TRUE(testing::WriteFile(dir_.filePath(QStringLiteral("autorun.in")), ""));
  ASSERT_TRUE(testing::WriteFile(dir_.filePath(QStringLiteral("bautorun.inf")), ""));
  ASSERT_TRUE(testing::WriteFile(dir_.filePath(QString::fromUtf8("\xc3\x89t\xc3\xa9.txt")), ""));
  FolderListing listing;
  ASSERT_TRUE(listing.Read(NativePath(dir_.path())));
  const auto named = [&](std::string_view name) {
    std::set<std::string> names;
    listing.ForEachNamedNoCase(name, [&](const FolderListing::Entry& entry) {
      names.emplace(listing.Name(entry));
      return true;
    });
    return names;
  };
  EXPECT_EQ(named("FILE-1.TXT"), std::set<std::string>{"file-1.txt"});
  // Both case variants exist side by side in the folder and both are returned. "autorun.in" is
  // not, so whole names are compared, not prefixes.
  EXPECT_EQ(named("autorun.inf"), (std::set<std::string>{"autorun.inf", "AutoRun.INF"}));
  EXPECT_TRUE(named("autorun.infx").empty());
  // "bautorun.inf" ends in this name but doesn't match: the lookup never matches a suffix.
  EXPECT_TRUE(named("utorun.inf").empty());
  // Only ASCII letters fold: other bytes are compared as they are.
  EXPECT_EQ(named("\xc3\x89T\xc3\xa9.TXT"), std::set<std::string>{"\xc3\x89t\xc3\xa9.txt"});
  // This name differs only in a byte above 0x7F, which is not folded, so nothing matches.
  EXPECT_TRUE(named("\xc3\xa9t\xc3\xa9.txt").empty());
  // The walk stops when asked to.
  int calls = 0;
  // Two entries match, but the callback returns false after the first, so the walk ends there.
  listing.ForEachNamedNoCase("AUTORUN.INF", [&](const FolderListing::Entry&) { return ++calls, false; });
  EXPECT_EQ(calls, 1);

  // Rename matches the exact name, so only the lowercase entry moves, and later lookups must see
  // the new name. Remove drops file-1.txt.
  listing.Rename("autorun.inf", "autorun.inf.ren");
  listing.Remove("file-1.txt");
  EXPECT_TRUE(named("file-1.txt").empty());
  EXPECT_EQ(named("file-2.txt"), std::set<std::string>{"file-2.txt"});
  EXPECT_EQ(named("AUTORUN.INF"), std::set<std::string>{"AutoRun.INF"});
  EXPECT_EQ(named("autorun.inf.REN"), std::set<std::string>{"autorun.inf.ren"});
}

// A reader's marks stay with their entries when others are removed, and go when an entry is renamed.
TEST_F(FolderListingTest, NotesFollowTheirEntries) {
  // Every note starts at 0. Each file then gets its digit plus one: file-3.txt has '3' at index 5
  // and gets 4.
  Fill(4);
  FolderListing listing;
  ASSERT_TRUE(listing.Read(NativePath(dir_.path())));
  for (size_t i = 0; i < listing.Entries().size(); ++i) {
    EXPECT_EQ(listing.Entries()[i].note, 0);
    listing.SetNote(i, static_cast<unsigned char>(listing.Name(listing.Entries()[i])[5] - '0' + 1));
  }
  // Removing an entry shifts the indices SetNote used, yet each note must stay with its own entry.
  listing.Remove("file-1.txt");
  listing.Rename("file-2.txt", "file-9.txt");
  for (const FolderListing::Entry& entry : listing.Entries()) {
    const std::string name(listing.Name(entry));
    // The renamed entry's note is reset to 0, while the others keep theirs: file-3.txt still reads
    // 4.
    EXPECT_EQ(entry.note, name == "file-9.txt" ? 0 : name[5] - '0' + 1) << name;
  }
}

// Names of 255 bytes and more, and a listing that grows past its first room by renames.
TEST_F(FolderListingTest, LongNamesAreFoundByTheirFullLength) {
  // 255 bytes is the longest name a usual Linux file system accepts for one entry.
  const std::string longest(255, 'a');
  ASSERT_TRUE(testing::WriteFile(dir_.filePath(QString::fromStdString(longest)), ""));
  FolderListing listing;
  ASSERT_TRUE(listing.Read(NativePath(dir_.path())));
  // An upper-case query of all 255 bytes finds the entry, so the comparison runs over the full
  // length.
  EXPECT_EQ(CountNamed(listing, std::string(255, 'A')), 1);
  // Even i renames the 255-byte name to a 300-byte one and odd i renames it back. With 200 rounds
  // the last (i = 199) restores the 255-byte name.
  for (int i = 0; i < 200; ++i) listing.Rename(i % 2 ? std::string(300, 'b') : longest, i % 2 ? longest : std::string(300, 'b'));
  EXPECT_EQ(CountNamed(listing, std::string(255, 'a')), 1);
  EXPECT_EQ(CountNamed(listing, std::string(300, 'B')), 0);
  // One more rename leaves only the 300-byte name, which must be found in full.
  listing.Rename(longest, std::string(300, 'b'));
  EXPECT_EQ(CountNamed(listing, std::string(255, 'a')), 0);
  EXPECT_EQ(CountNamed(listing, std::string(300, 'B')), 1);
}

}  // namespace
}  // namespace pylondex::platform
