// Finding a TryExec program as the session finds it: names on the search path, paths as they are,
// and only executable files that are no folders.
#include "platform/processes/program_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include "tests/support/file_bytes.h"

namespace pylondex::platform {
namespace {

TEST(ProgramSearch, FindsWhatTheSessionFinds) {
  QTemporaryDir dir;
  const QString root = dir.path();
  ASSERT_TRUE(testing::WriteBytes(root + "/bin/tool", "#!/bin/sh\n"));
  ASSERT_EQ(::chmod(QFile::encodeName(root + "/bin/tool").constData(), 0755), 0);
  ASSERT_TRUE(testing::WriteBytes(root + "/bin/plain", "text"));
  ASSERT_EQ(::chmod(QFile::encodeName(root + "/bin/plain").constData(), 0644), 0);
  ASSERT_TRUE(QDir(root).mkpath("bin/folder"));
  ASSERT_TRUE(testing::WriteBytes(root + "/home/local/run", "#!/bin/sh\n"));
  ASSERT_EQ(::chmod(QFile::encodeName(root + "/home/local/run").constData(), 0700), 0);
  ASSERT_TRUE(QFile::link(root + "/bin/tool", root + "/bin/linked"));
  const QString home = root + "/home";
  const QString path = "/nonexistent:" + root + "/bin";

  const struct {
    const char* what;
    QString program;
    QString searchPath;
    bool found;
  } cases[] = {
      {"a name on the search path", "tool", path, true},
      {"a link to a program", "linked", path, true},
      {"a name on no folder of the path", "tool", "/nonexistent", false},
      {"a file that can't be run", "plain", path, false},
      {"a folder", "folder", path, false},
      {"a missing name", "absent", path, false},
      {"an absolute path", root + "/bin/tool", "", true},
      {"an absolute path that can't be run", root + "/bin/plain", path, false},
      {"an absolute path to a folder", root + "/bin/folder", path, false},
      {"a relative path from the working folder", "local/run", "", true},
      {"a relative path entry starts at the working folder", "run", "local", true},
      {"an empty name", "", path, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SessionFindsProgram(c.program, c.searchPath, home), c.found) << c.what;
  // An empty entry of the path stands for the working folder itself.
  EXPECT_TRUE(SessionFindsProgram("run", ":", home + "/local"));
}

}  // namespace
}  // namespace pylondex::platform
