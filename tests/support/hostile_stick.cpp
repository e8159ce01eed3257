/*
 * Builds hostile USB sticks for tests on top of FixtureSystem. EnterStickSpace decides once per
 * process whether sticks can be real tmpfs mounts in a private mount namespace or must be plain
 * folders. HostileStick mounts the tmpfs over a fixture volume's mount point and bind-mounts it at
 * a kept place, so its content outlives PullOut; it also places canary files beside the stick. The
 * free functions fill a stick with ordinary content, a crowded root, a very deep chain or a full
 * disk, and FilesBelow snapshots a tree for comparison.
 */
#include "tests/support/hostile_stick.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files/native_path.h"

namespace pylondex::testing {

namespace {

bool WriteProcFile(const char* path, const QByteArray& text) {
  QFile file(QString::fromLatin1(path));
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A mount namespace of our own where we may make one (root); else a user namespace whose root we
// are, with a mount namespace inside it.
bool UnshareMounts() {
  // Plain CLONE_NEWNS needs administrative rights; without them it fails and the user-namespace
  // path is tried.
  if (::unshare(CLONE_NEWNS) == 0) return true;
  // Read before unsharing, since inside the new user namespace the ids are unmapped until the maps
  // are written.
  const QByteArray uid = QByteArray::number(::geteuid());
  const QByteArray gid = QByteArray::number(::getegid());
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  // setgroups must say deny before an unprivileged gid_map is accepted; each map makes the single
  // outside id root inside.
  return WriteProcFile("/proc/self/setgroups", "deny") && WriteProcFile("/proc/self/uid_map", "0 " + uid + " 1") &&
         WriteProcFile("/proc/self/gid_map", "0 " + gid + " 1");
}

StickSpace Probe() {
  // To see the fallback run on a machine that allows mounts.
  if (qgetenv("PYLONDEX_HOSTILE_STICKS") == "folders") return StickSpace::Folder;
  // Mounts made from here on stay in this namespace and never reach the machine's own.
  if (!UnshareMounts() || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return StickSpace::Folder;
  QTemporaryDir probe;
  const QByteArray path = platform::NativePath(probe.path());
  // A trial 1 MiB tmpfs, since even inside a namespace a mount may be refused; it is detached at
  // once.
  if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=1m") != 0) return StickSpace::Folder;
  ::umount2(path.constData(), MNT_DETACH);
  return StickSpace::Tmpfs;
}

// Takes ownership of fd: fdopendir keeps it and closedir closes it, and it is closed directly if
// fdopendir fails. Keys are paths relative to the starting folder, joined with '/'.
void ReadBelow(int fd, const QByteArray& prefix, int depth, std::map<QByteArray, QByteArray>& files) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") continue;
    struct stat info {};
    // Links are never followed, here or in the opens below, so only real folders and regular files
    // are read.
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A folder is entered only while depth is under 64; deeper ones fall through and are skipped
    // as not regular.
    if (S_ISDIR(info.st_mode) && depth < 64) {
      const int sub = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) ReadBelow(sub, prefix + name + '/', depth + 1, files);
      continue;
    }
    if (!S_ISREG(info.st_mode)) continue;
    const int file = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) continue;
    constexpr qint64 kWhole = 16LL << 20;
    // Files up to 16 MiB are read whole. Larger ones give only their first 1 MiB after a "size N:
    // " prefix: a 20 MiB file gives "size 20971520: " and then 1048576 bytes.
    const qint64 wanted = info.st_size > kWhole ? (1 << 20) : info.st_size;
    QByteArray bytes(wanted, '\0');
    const ssize_t got = ::pread(file, bytes.data(), static_cast<size_t>(wanted), 0);
    ::close(file);
    // A single pread: a short read keeps what came, and a failed one leaves an empty value.
    bytes.truncate(got < 0 ? 0 : got);
    if (info.st_size > kWhole) bytes.prepend("size " + QByteArray::number(static_cast<qint64>(info.st_size)) + ": ");
    files[prefix + name] = bytes;
  }
  ::closedir(dir);
}

}  // namespace

StickSpace EnterStickSpace() {
  // A function-local static, so Probe and its message run once per process, however many sticks
  // are made.
  static const StickSpace space = [] {
    const StickSpace found = Probe();
    std::fprintf(stderr, "hostile sticks: %s\n",
                 found == StickSpace::Tmpfs ? "each stick is a tmpfs in a private mount namespace"
                                            : "mounts are refused here: each stick is a plain temporary folder");
    return found;
  }();
  return space;
}

bool MountTmpfs(const QString& folder, qint64 bytes) {
  if (EnterStickSpace() != StickSpace::Tmpfs || !QDir().mkpath(folder)) return false;
  // size caps the stick's capacity in bytes, and the mount is nosuid.
  const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
  return ::mount("tmpfs", platform::NativePath(folder).constData(), "tmpfs", MS_NOSUID, options.constData()) == 0;
}

bool BindMount(const QString& from, const QString& to) {
  if (EnterStickSpace() != StickSpace::Tmpfs || !QDir().mkpath(to)) return false;
  return ::mount(platform::NativePath(from).constData(), platform::NativePath(to).constData(), nullptr, MS_BIND, nullptr) == 0;
}

bool FillDisk(const QString& folder) {
  const int fd = ::open(platform::NativePath(folder + QStringLiteral("/.filler")).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const QByteArray block(1 << 16, 'f');
  // Writes 64 KiB blocks until ENOSPC, then halves the block on each ENOSPC (65536, 32768, and so
  // on down to 1) and stops when it reaches 0; any other error stops it early.
  for (qsizetype size = block.size(); size > 0;) {
    if (::write(fd, block.constData(), static_cast<size_t>(size)) < 0) {
      if (errno != ENOSPC) break;
      size /= 2;  // the last few bytes, down to a single one
    }
  }
  // The disk counts as full only if one more byte is refused for lack of space.
  const bool full = ::write(fd, "x", 1) < 0 && errno == ENOSPC;
  ::close(fd);
  return full;
}

HostileStick::HostileStick(FixtureSystem& system, const QString& label, qint64 bytes) {
  root_ = system.AddVolume(label);
  // The canary folder sits in the same media folder as the mount point but outside the tmpfs, so
  // its files are reachable only by leaving the stick's root.
  canary_ = QFileInfo(root_).path() + QStringLiteral("/canary-") + label;  // beside the stick's mount point
  kept_ = system.Path() + QStringLiteral("/kept-") + label;
  WriteFile(canary_ + QStringLiteral("/secret.exe"), "MZ the canary's own program");
  SetHidden(canary_ + QStringLiteral("/secret.exe"));
  WriteFile(canary_ + QStringLiteral("/notes.txt"), "the canary's notes");
  WriteFile(canary_ + QStringLiteral("/autorun.inf"), "[autorun]\r\nopen=secret.exe\r\n");
  // The tmpfs covers the empty mount-point folder. The bind at kept_ is made only when that mount
  // succeeded, and it keeps reaching the stick's content after PullOut.
  mounted_ = MountTmpfs(root_, bytes);
  if (mounted_) BindMount(root_, kept_);
  // Looked up after mounting, through the fixture's own drive table.
  letter_ = system.LetterOf(root_);
}

HostileStick::~HostileStick() {
  if (!mounted_) {
    RemoveDeepTree(root_);  // too deep for the temporary folder's own removal, which goes by path
    return;
  }
  // Lazy detaches. kept_ is detached whether or not PullOut ran.
  if (!pulled_) ::umount2(platform::NativePath(root_).constData(), MNT_DETACH);
  ::umount2(platform::NativePath(kept_).constData(), MNT_DETACH);
}

bool HostileStick::PullOut() {
  if (pulled_) return true;
  const QByteArray root = platform::NativePath(root_);
  if (mounted_) {
    // Detaches root_ alone: the bind at kept_ still holds the tmpfs, and the empty folder below
    // the mount point shows again at root_.
    pulled_ = ::umount2(root.constData(), MNT_DETACH) == 0;
    return pulled_;
  }
  // Open folders and files keep working on the content moved aside, as on a detached mount.
  pulled_ = ::rename(root.constData(), platform::NativePath(kept_).constData()) == 0 && ::mkdir(root.constData(), 0755) == 0;
  return pulled_;
}

bool HostileStick::MakeReadOnly() {
  // A bind remount changes the flags of the mount at root_ alone, so the kept_ mount stays
  // writable; in folder mode this answers false.
  return mounted_ && ::mount(nullptr, platform::NativePath(root_).constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_BIND,
                             nullptr) == 0;
}

bool FillOrdinary(const QString& root) {
  // Stops at the first failure; WriteFile creates the docs folder.
  return WriteFile(root + QStringLiteral("/autorun.inf"), "[autorun]\r\nopen=setup.exe\r\n") &&
         WriteFile(root + QStringLiteral("/setup.exe"), "MZ setup") &&
         WriteFile(root + QStringLiteral("/photo.jpg.exe"), "MZ photo") && SetHidden(root + QStringLiteral("/photo.jpg.exe")) &&
         WriteFile(root + QStringLiteral("/docs/tool.vbs"), "WScript") &&
         WriteFile(root + QStringLiteral("/docs/notes.txt"), "kept");
}

bool FillCrowdedRoot(const QString& root, int entries) {
  const int fd = ::open(platform::NativePath(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool made = fd >= 0;
  for (int i = 0; made && i < entries; ++i) {
    // Every 10000th file, starting with file0, ends in .vbs and the rest in .txt: 25000 entries
    // give file0.vbs, file10000.vbs and file20000.vbs.
    const QByteArray name = "file" + QByteArray::number(i) + (i % 10000 == 0 ? ".vbs" : ".txt");
    // Created relative to the root's descriptor, so names stay short whatever the root's path;
    // existing files are reused rather than refused.
    const int file = ::openat(fd, name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    made = file >= 0 && ::close(file) == 0;
  }
  if (fd >= 0) ::close(fd);
  return made;
}

bool MakeDeepTree(const QString& root, int depth, const QByteArray& name, const QByteArray& content) {
  int fd = ::open(platform::NativePath(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Descends by descriptor, one folder named d per level, so the full path may grow longer than a
  // single path call takes; depth 3 gives root/d/d/d/name. A d that already exists fails the step.
  for (int level = 0; level < depth && fd >= 0; ++level) {
    const int next = ::mkdirat(fd, "d", 0755) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return false;
  const int file = ::openat(fd, name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  const bool written = file >= 0 && ::write(file, content.constData(), static_cast<size_t>(content.size())) == content.size();
  if (file >= 0) ::close(file);
  ::close(fd);
  return written;
}

void RemoveDeepTree(const QString& root) {
  const int rootFd = ::open(platform::NativePath(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return;
  QByteArray current = "d";
  // Takes the chain apart without long paths. Each step opens the current folder below the root,
  // moves its child d up under a name alternating between chain-0 and chain-1, deletes its files
  // and removes it. For root/d/d/f, step 0 moves root/d/d to root/chain-0 and removes root/d; step
  // 1 finds no d, deletes f and removes chain-0. The name alternates because the folder being
  // emptied still holds the previous one.
  for (int step = 0; !current.isEmpty(); ++step) {
    const int fd = ::openat(rootFd, current.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) break;
    const QByteArray next = "chain-" + QByteArray::number(step % 2);
    const bool deeper = ::renameat(fd, "d", rootFd, next.constData()) == 0;
    // A duplicate, because closedir closes the descriptor it was given while fd is still needed
    // for unlinkat.
    DIR* dir = ::fdopendir(::dup(fd));
    std::vector<QByteArray> files;
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
      // The DT_DIR test also leaves out . and ..
      if (entry->d_type != DT_DIR) files.emplace_back(entry->d_name);
    }
    if (dir) ::closedir(dir);
    for (const QByteArray& file : files) ::unlinkat(fd, file.constData(), 0);
    ::close(fd);
    ::unlinkat(rootFd, current.constData(), AT_REMOVEDIR);
    current = deeper ? next : QByteArray();
  }
  ::close(rootFd);
}

std::map<QByteArray, QByteArray> FilesBelow(const QString& folder) {
  std::map<QByteArray, QByteArray> files;
  const int fd = ::open(platform::NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // ReadBelow owns fd from here on; a folder that can't be opened gives an empty map.
  if (fd >= 0) ReadBelow(fd, {}, 0, files);
  return files;
}

}  // namespace pylondex::testing
