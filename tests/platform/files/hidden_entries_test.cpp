// Whether entries are hidden, answered while a folder is listed: the answers are the ones read one
// at a time, in folders of one batch and of many.
#include "platform/files/hidden_entries.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "platform/files/file_api.h"
#include "platform/files/folder_listing.h"
#include "platform/files/native_path.h"
#include "tests/support/fixture_drive.h"

namespace pylondex::platform {
namespace {

struct Sample {
  const char* name;
  bool hidden;
};

// Hidden by the file system's attribute, by a leading dot, shown despite a leading dot, plain; a
// link and a folder of hidden names are never read through.
class HiddenEntriesTest : public ::testing::TestWithParam<int> {
 protected:
  void Make(const QString& name, bool attribute, bool hidden) {
    ASSERT_TRUE(testing::WriteFile(dir_.filePath(name), "MZ"));
    if (attribute) {
      ASSERT_TRUE(testing::SetHidden(dir_.filePath(name), hidden));
    }
  }
  QTemporaryDir dir_;
  QTemporaryDir outside_;
};

TEST_P(HiddenEntriesTest, AnswersAsOneAtATime) {
  const int fillers = GetParam();
  for (int i = 0; i < fillers; ++i) Make(QStringLiteral("photo%1.exe").arg(i), i % 3 == 0, i % 2 == 0);
  Make(QStringLiteral("hidden.exe"), true, true);
  Make(QStringLiteral(".dotted.exe"), false, false);
  Make(QStringLiteral(".shown.exe"), true, false);
  Make(QStringLiteral("plain.exe"), false, false);
  const QString target = outside_.filePath(QStringLiteral("victim.exe"));
  ASSERT_TRUE(testing::WriteFile(target, "MZ"));
  ASSERT_TRUE(testing::SetHidden(target));
  ASSERT_TRUE(QFile::link(target, dir_.filePath(QStringLiteral("link.exe"))));

  const int fd = ::open(NativePath(dir_.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct statfs fileSystem {};
  ASSERT_EQ(::fstatfs(fd, &fileSystem), 0);
  const long magic = static_cast<long>(fileSystem.f_type);
  HiddenEntries hidden(fd, magic);
  FolderListing listing;
  std::vector<std::string> names;
  ASSERT_TRUE(listing.Read(fd, [&](FolderListing& read, size_t firstNew, bool done) {
    for (size_t i = firstNew; i < read.Entries().size(); ++i) {
      const std::string name(read.Name(read.Entries()[i]));
      names.push_back(name);
      if (name != "plain.exe") hidden.Ask(name);  // one name never asked: read when wanted
    }
    hidden.Send(!done);
  }));
  ASSERT_EQ(names.size(), static_cast<size_t>(fillers) + 5);

  for (const std::string& name : names) EXPECT_EQ(hidden.IsHidden(name), IsHiddenEntry(fd, name, magic)) << name;
  for (const Sample& sample : {Sample{"hidden.exe", true}, Sample{".dotted.exe", true}, Sample{".shown.exe", false},
                               Sample{"plain.exe", false}, Sample{"link.exe", false}, Sample{"missing.exe", false}}) {
    EXPECT_EQ(hidden.IsHidden(sample.name), sample.hidden) << sample.name;
  }
  ::close(fd);
}

// No fillers: the folder comes in one batch and no thread is started; thousands: many batches.
INSTANTIATE_TEST_SUITE_P(FolderSizes, HiddenEntriesTest, ::testing::Values(0, 4000));

}  // namespace
}  // namespace pylondex::platform
