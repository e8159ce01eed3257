// The autorun analysis on an autorun file of any bytes, on a drive that holds programs, folders, a
// FIFO and symbolic links that lead off the drive. Every file it names must be a regular file with a
// threat extension inside the drive, never reached through a link. The whole input is also resolved
// as one command.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdlib>

#include "detect/autorun.h"
#include "detect/threat_rules.h"
#include "platform/files/native_path.h"
#include "tests/fuzz/support/fuzz_check.h"
#include "tests/fuzz/support/scratch_folder.h"

namespace {

using pylondex::platform::NativePath;

void Touch(const QString& path) { pylondex::fuzz::ScratchFolder::Get("autorun").WriteFile(path, nullptr, 0); }

// The drive: made once, never changed by the analysis (it opens and renames nothing).
QString MakeDrive() {
  const auto& scratch = pylondex::fuzz::ScratchFolder::Get("autorun");
  QDir root(scratch.Path());
  for (const char* folder : {"drive/Tools", "drive/sub/deep", "drive/folder.exe", "outside"}) root.mkpath(QLatin1String(folder));
  for (const char* file : {"drive/setup.exe", "drive/Tools/Run.BAT", "drive/a b.com", "drive/readme.txt",
                           "drive/sub/deep/x.vbs", "drive/.hidden.cmd", "drive/autorun.inf.ren", "outside/evil.exe"}) {
    Touch(QLatin1String(file));
  }
  const QString drive = scratch.Path() + QStringLiteral("/drive");
  ::symlink("../outside/evil.exe", NativePath(drive + QStringLiteral("/link.exe")).constData());
  ::symlink("../outside", NativePath(drive + QStringLiteral("/out")).constData());
  ::symlink("/bin/sh", NativePath(drive + QStringLiteral("/sh.exe")).constData());
  ::mkfifo(NativePath(drive + QStringLiteral("/pipe.exe")).constData(), 0600);
  // A name that is not UTF-8 (bytes FF FE), reached from a UTF-16 file's units U+DCFF U+DCFE.
  ::close(::open((NativePath(drive) + "/\xff\xfe.exe").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  return QFileInfo(drive).canonicalFilePath();  // so that a path with a link on the way shows
}

void CheckTarget(const QString& drive, const QString& target) {
  const QByteArray native = NativePath(target);
  struct stat info {};
  FUZZ_CHECK(::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode));
  char* real = ::realpath(native.constData(), nullptr);
  FUZZ_CHECK(real && native == real);  // no link on the way
  std::free(real);
  FUZZ_CHECK(target.startsWith(drive + QLatin1Char('/')));
  FUZZ_CHECK(pylondex::ClassifyExtension(target) > pylondex::kind::kNone);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QString drive = MakeDrive();
  pylondex::fuzz::ScratchFolder::Get("autorun").WriteFile(QStringLiteral("drive/autorun.inf"), data, size);
  const QString autorun = drive + QStringLiteral("/autorun.inf");

  QStringList targets;
  const int keys = pylondex::CollectAutorunTargets(autorun, targets);
  FUZZ_CHECK(keys >= 0 && keys <= 6 && targets.size() <= keys);
  for (const QString& target : targets) CheckTarget(drive, target);

  QString command = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (pylondex::ResolveAutorunCommand(command, drive)) CheckTarget(drive, command);
  return 0;
}
