// A file on a drive is opened from the drive's root and changed and removed through what was opened,
// whatever is swapped in on the drive meanwhile; with and without the kernel's openat2.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/files/file_api.h"
#include "platform/files/file_on_drive.h"
#include "platform/files/file_stream.h"
#include "platform/files/native_path.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/hostile_stick.h"

namespace pylondex::platform {
namespace {

using testing::WriteFile;

class FileOnDriveTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { FileOnDrive::UseOpenat2(GetParam()); }
  void TearDown() override { FileOnDrive::UseOpenat2(true); }

  QString Drive() const { return drive_.path(); }
  QString OnDrive(const QString& relative) const { return drive_.path() + QLatin1Char('/') + relative; }
  QString Outside(const QString& relative) const { return outside_.path() + QLatin1Char('/') + relative; }
  static QByteArray Content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static mode_t Mode(const QString& path) {
    struct stat info {};
    return ::stat(NativePath(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  QTemporaryDir drive_;
  QTemporaryDir outside_;
};

TEST_P(FileOnDriveTest, OpensOnlyRegularFilesReachedThroughRealFoldersBelowTheRoot) {
  ASSERT_TRUE(WriteFile(OnDrive(QStringLiteral("run.exe")), "MZ"));
  ASSERT_TRUE(WriteFile(OnDrive(QStringLiteral("deep/er/tool.exe")), "MZ"));
  ASSERT_TRUE(WriteFile(Outside(QStringLiteral("sub/secret.exe")), "secret"));
  ASSERT_TRUE(QFile::link(Outside(QStringLiteral("sub")), OnDrive(QStringLiteral("linked"))));
  ASSERT_TRUE(QFile::link(Outside(QStringLiteral("sub/secret.exe")), OnDrive(QStringLiteral("link.exe"))));
  ASSERT_TRUE(QDir(Drive()).mkdir(QStringLiteral("folder.exe")));
  ASSERT_EQ(::mkfifo(NativePath(OnDrive(QStringLiteral("pipe.exe"))).constData(), 0600), 0);

  const struct {
    QString root;
    QString path;
    bool opens;
  } cases[] = {
      {Drive(), OnDrive(QStringLiteral("run.exe")), true},
      {Drive() + QLatin1Char('/'), OnDrive(QStringLiteral("run.exe")), true},
      {Drive(), OnDrive(QStringLiteral("deep/er/tool.exe")), true},
      {Drive(), OnDrive(QStringLiteral("linked/secret.exe")), false},  // a folder that is a link
      {Drive(), OnDrive(QStringLiteral("link.exe")), false},           // a file that is a link
      {Drive(), OnDrive(QStringLiteral("folder.exe")), false},
      {Drive(), OnDrive(QStringLiteral("pipe.exe")), false},           // refused without waiting for a writer
      {Drive(), OnDrive(QStringLiteral("deep/../run.exe")), false},
      {Drive(), OnDrive(QStringLiteral("./run.exe")), false},
      {Drive(), OnDrive(QStringLiteral("deep//er/tool.exe")), false},
      {Drive(), OnDrive(QStringLiteral("missing.exe")), false},
      {Drive(), Outside(QStringLiteral("sub/secret.exe")), false},
      {Drive(), Drive(), false},
      {QString(), OnDrive(QStringLiteral("run.exe")), false},
  };
  for (const auto& c : cases) {
    FileOnDrive file;
    EXPECT_EQ(file.Open(c.root, c.path), c.opens) << qPrintable(c.path);
  }
}

TEST_P(FileOnDriveTest, ReadsChangesAndRemovesTheOpenedFile) {
  const QString threat = OnDrive(QStringLiteral("sub/run.exe"));
  ASSERT_TRUE(WriteFile(threat, "MZ payload"));
  ASSERT_TRUE(testing::SetHidden(threat));
  ASSERT_EQ(::chmod(NativePath(threat).constData(), 0444), 0);
  FileOnDrive file;
  ASSERT_TRUE(file.Open(Drive(), threat));
  FileStream stream;
  ASSERT_TRUE(file.OpenForReading(stream));
  char buffer[32] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 10);
  EXPECT_EQ(QByteArray(buffer, 10), QByteArray("MZ payload"));

  EXPECT_TRUE(file.SetAttributes(attr::kNormal));
  EXPECT_EQ(GetFileAttributes(threat) & (attr::kHidden | attr::kReadOnly), 0u);
  EXPECT_TRUE(file.Remove());
  EXPECT_FALSE(QFile::exists(threat));
  EXPECT_FALSE(file.Remove());  // nothing of that name is left
}

TEST_P(FileOnDriveTest, AFileSwappedInUnderTheSameNameIsNeitherChangedNorRemoved) {
  const QString threat = OnDrive(QStringLiteral("run.exe"));
  ASSERT_TRUE(WriteFile(threat, "MZ threat"));
  FileOnDrive file;
  ASSERT_TRUE(file.Open(Drive(), threat));
  // The opened file goes away and a link to a file off the drive takes its name.
  ASSERT_TRUE(QFile::rename(threat, OnDrive(QStringLiteral("moved.exe"))));
  ASSERT_TRUE(WriteFile(Outside(QStringLiteral("precious.txt")), "keep me"));
  ASSERT_EQ(::chmod(NativePath(Outside(QStringLiteral("precious.txt"))).constData(), 0400), 0);
  ASSERT_TRUE(QFile::link(Outside(QStringLiteral("precious.txt")), threat));

  EXPECT_TRUE(file.SetAttributes(attr::kNormal));  // the opened file, through its descriptor
  EXPECT_EQ(Mode(Outside(QStringLiteral("precious.txt"))), mode_t(0400));
  EXPECT_FALSE(file.Remove());
  EXPECT_EQ(Content(Outside(QStringLiteral("precious.txt"))), QByteArray("keep me"));
  EXPECT_TRUE(QFileInfo(threat).isSymLink());
  EXPECT_EQ(Content(OnDrive(QStringLiteral("moved.exe"))), QByteArray("MZ threat"));
}

TEST_P(FileOnDriveTest, AFolderSwappedForALinkCannotRedirectTheRemoval) {
  const QString threat = OnDrive(QStringLiteral("sub/run.exe"));
  ASSERT_TRUE(WriteFile(threat, "MZ threat"));
  ASSERT_TRUE(WriteFile(Outside(QStringLiteral("run.exe")), "someone else's"));
  FileOnDrive file;
  ASSERT_TRUE(file.Open(Drive(), threat));
  // The folder is moved away and a link of its name now leads off the drive, to a file of the same name.
  ASSERT_TRUE(QDir(Drive()).rename(QStringLiteral("sub"), QStringLiteral("elsewhere")));
  ASSERT_TRUE(QFile::link(outside_.path(), OnDrive(QStringLiteral("sub"))));

  EXPECT_TRUE(file.Remove());  // the opened file, in the folder it was opened in
  EXPECT_EQ(Content(Outside(QStringLiteral("run.exe"))), QByteArray("someone else's"));
  EXPECT_FALSE(QFile::exists(OnDrive(QStringLiteral("elsewhere/run.exe"))));
}

// A bind mount of a folder of the same file system inside the drive: the device is the same, so
// only the kernel's confinement (openat2 with RESOLVE_NO_XDEV) sees the mount point on the way.
TEST(FileOnDriveMounts, ABindMountOfTheSameFileSystemInsideTheDriveIsNotEntered) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  const long probe = ::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
  if (probe < 0) GTEST_SKIP() << "this kernel has no openat2: a folder is checked by its device alone";
  ::close(static_cast<int>(probe));
  QTemporaryDir drive;
  QTemporaryDir outside;
  ASSERT_TRUE(WriteFile(outside.path() + QStringLiteral("/secret.exe"), "MZ"));
  ASSERT_TRUE(QDir().mkpath(drive.path() + QStringLiteral("/bound")));
  // The mount lives in the child's own mount namespace, and goes with it.
  const QString report = testing::RunInChild([&]() -> QString {
    if (testing::EnterStickSpace() != testing::StickSpace::Tmpfs) return QStringLiteral("skip");
    if (::mount(NativePath(outside.path()).constData(), NativePath(drive.path() + QStringLiteral("/bound")).constData(),
                nullptr, MS_BIND, nullptr) != 0)
      return QStringLiteral("the bind mount was refused");
    struct stat root {};
    struct stat secret {};
    if (::stat(NativePath(drive.path()).constData(), &root) != 0 ||
        ::stat(NativePath(drive.path() + QStringLiteral("/bound/secret.exe")).constData(), &secret) != 0 ||
        root.st_dev != secret.st_dev)
      return QStringLiteral("not the same file system through the mount");
    FileOnDrive file;
    if (file.Open(drive.path(), drive.path() + QStringLiteral("/bound/secret.exe"))) return QStringLiteral("opened through the mount point");
    return {};
  });
  if (report == QStringLiteral("skip")) GTEST_SKIP() << "mounts are refused here, as root and in a user namespace";
  EXPECT_TRUE(report.isEmpty()) << report.toStdString();
  EXPECT_TRUE(QFile::exists(outside.path() + QStringLiteral("/secret.exe")));
}

INSTANTIATE_TEST_SUITE_P(Kernel, FileOnDriveTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("WithOpenat2") : std::string("NameByName");
                         });

}  // namespace
}  // namespace pylondex::platform
