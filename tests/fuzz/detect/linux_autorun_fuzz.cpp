// The readers of a stick's Linux autorun files and launchers on any bytes: an autoopen file and a
// launcher's display name. What an autoopen file names must be a regular file inside the drive,
// never reached through a link nor through "..", and the name the reader takes holds no line end
// and no NUL; the launcher rule is not fooled by an invisible mark.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include <cstdlib>

#include "detect/launcher_rules.h"
#include "detect/linux_autorun.h"
#include "platform/files/native_path.h"
#include "tests/fuzz/support/fuzz_check.h"
#include "tests/fuzz/support/scratch_folder.h"

namespace {

using pylondex::platform::NativePath;

// The drive: programs, a document, a folder and links that lead off it; never changed here.
QString MakeDrive() {
  const auto& scratch = pylondex::fuzz::ScratchFolder::Get("linux_autorun");
  QDir root(scratch.Path());
  for (const char* folder : {"drive/docs", "drive/sub/deep", "outside"}) root.mkpath(QLatin1String(folder));
  for (const char* file : {"drive/run.exe", "drive/docs/holiday.pdf", "drive/sub/deep/Photos.desktop",
                           "drive/.hidden.sh", "outside/evil.exe"}) {
    scratch.WriteFile(QLatin1String(file), nullptr, 0);
  }
  const QString drive = scratch.Path() + QStringLiteral("/drive");
  ::symlink("../outside/evil.exe", NativePath(drive + QStringLiteral("/link.exe")).constData());
  ::symlink("../outside", NativePath(drive + QStringLiteral("/out")).constData());
  ::symlink("/etc/passwd", NativePath(drive + QStringLiteral("/passwd")).constData());
  return QFileInfo(drive).canonicalFilePath();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QString drive = MakeDrive();
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  const QString relative = pylondex::AutoopenTarget(bytes);
  FUZZ_CHECK(!relative.contains(QLatin1Char('\n')) && !relative.contains(QLatin1Char('\r')) &&
             !relative.contains(QChar(0)) && !relative.startsWith(QLatin1Char('/')));

  pylondex::fuzz::ScratchFolder::Get("linux_autorun").WriteFile(QStringLiteral("drive/autoopen"), data, size);
  const QString target = pylondex::ResolveAutoopenTarget(drive + QStringLiteral("/autoopen"), drive);
  if (!target.isEmpty()) {
    const QByteArray native = NativePath(target);
    struct stat info {};
    FUZZ_CHECK(::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode));
    char* real = ::realpath(native.constData(), nullptr);
    FUZZ_CHECK(real && native == real);  // no link on the way
    std::free(real);
    FUZZ_CHECK(target.startsWith(drive + QLatin1Char('/')));
  }

  // A mark that takes no room changes nothing; a name that ends in ".exe" poses as no document.
  const QString name = QString::fromUtf8(bytes);
  const bool disguised = pylondex::NamePosesAsDocument(name);
  FUZZ_CHECK(pylondex::NamePosesAsDocument(name + QChar(0x200E)) == disguised);
  FUZZ_CHECK(!pylondex::NamePosesAsDocument(name + QStringLiteral(".exe")));
  return 0;
}
