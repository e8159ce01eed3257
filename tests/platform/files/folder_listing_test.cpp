// A folder's listing read through its descriptor in batches, and looked up by name length.
#include "platform/files/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <set>
#include <string>

#include "platform/files/native_path.h"
#include "tests/support/fixture_drive.h"

namespace pylondex::platform {
namespace {

class FolderListingTest : public ::testing::Test {
 protected:
  void Fill(int files) {
    for (int i = 0; i < files; ++i) ASSERT_TRUE(testing::WriteFile(dir_.filePath(QStringLiteral("file-%1.txt").arg(i)), ""));
  }
  int OpenFolder() const { return ::open(NativePath(dir_.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }
  static std::set<std::string> Names(const FolderListing& listing) {
    std::set<std::string> names;
    for (const FolderListing::Entry& entry : listing.Entries()) names.emplace(listing.Name(entry));
    return names;
  }
  QTemporaryDir dir_;
};

// A folder larger than one batch: every entry comes once, each batch starts where the last ended,
// and the end is told once, after every entry.
TEST_F(FolderListingTest, BatchesOfALargeFolderCoverEveryEntryOnce) {
  Fill(5000);
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
  const int fd = OpenFolder();
  ASSERT_GE(fd, 0);
  FolderListing listing;
  size_t expectedFirst = 0;
  int batches = 0;
  int ends = 0;
  size_t seenAtEnd = 0;
  ASSERT_TRUE(listing.Read(fd, [&](const FolderListing& read, size_t firstNew, bool done) {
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
  EXPECT_EQ(seenAtEnd, 5001u);
  const std::set<std::string> names = Names(listing);
  EXPECT_EQ(names.size(), 5001u);
  EXPECT_TRUE(names.contains("sub"));
  EXPECT_TRUE(names.contains("file-4999.txt"));
  for (const FolderListing::Entry& entry : listing.Entries()) {
    if (listing.Name(entry) == "sub") {
      EXPECT_EQ(entry.type, DT_DIR);
    }
  }

  // The same descriptor read again starts from the first entry.
  FolderListing again;
  ASSERT_TRUE(again.Read(fd));
  EXPECT_EQ(Names(again), names);
  ::close(fd);
  EXPECT_FALSE(again.Read(-1));
}

TEST_F(FolderListingTest, LookupByLengthFollowsRenamesAndRemovals) {
  Fill(3);  // file-0.txt .. file-2.txt: 10 bytes each
  ASSERT_TRUE(testing::WriteFile(dir_.filePath(QStringLiteral("autorun.inf")), ""));
  FolderListing listing;
  ASSERT_TRUE(listing.Read(NativePath(dir_.path())));
  const auto ofLength = [&](size_t length) {
    std::set<std::string> names;
    listing.ForEachOfLength(length, [&](const FolderListing::Entry& entry) {
      names.emplace(listing.Name(entry));
      return true;
    });
    return names;
  };
  EXPECT_EQ(ofLength(10), (std::set<std::string>{"file-0.txt", "file-1.txt", "file-2.txt"}));
  EXPECT_EQ(ofLength(11), std::set<std::string>{"autorun.inf"});
  EXPECT_TRUE(ofLength(15).empty());

  listing.Rename("autorun.inf", "autorun.inf.ren");
  listing.Remove("file-1.txt");
  EXPECT_EQ(ofLength(10), (std::set<std::string>{"file-0.txt", "file-2.txt"}));
  EXPECT_TRUE(ofLength(11).empty());
  EXPECT_EQ(ofLength(15), std::set<std::string>{"autorun.inf.ren"});

  // The walk stops when asked to.
  int calls = 0;
  listing.ForEachOfLength(10, [&](const FolderListing::Entry&) { return ++calls, false; });
  EXPECT_EQ(calls, 1);
}

// Names of 255 bytes and more share one length mark: the lookup still tells them apart by their
// real length.
TEST_F(FolderListingTest, LongNamesAreFoundByTheirFullLength) {
  const std::string longest(255, 'a');
  ASSERT_TRUE(testing::WriteFile(dir_.filePath(QString::fromStdString(longest)), ""));
  FolderListing listing;
  ASSERT_TRUE(listing.Read(NativePath(dir_.path())));
  listing.Rename(longest, std::string(300, 'b'));  // longer than any name on disk: the mark is capped
  int found = 0;
  listing.ForEachOfLength(255, [&](const FolderListing::Entry&) { return ++found, true; });
  EXPECT_EQ(found, 0);
  listing.ForEachOfLength(300, [&](const FolderListing::Entry& entry) {
    EXPECT_EQ(listing.Name(entry), std::string(300, 'b'));
    return ++found, true;
  });
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace pylondex::platform
