/*
 * Runs one thread that sleeps in poll on two descriptors: an eventfd that Stop writes to, and
 * either the mount table file itself or an inotify watch on its folder. On each wake that is not a
 * stop it drains inotify events, refreshes the drive table and passes the new letters to the
 * handler. The thread owns and closes the watch descriptors; Stop closes the eventfd after
 * joining.
 */
#include "platform/drives/mount_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QFileInfo>

#include "platform/drives/drive_table.h"
#include "platform/files/native_path.h"

namespace pylondex::platform {

MountWatch::MountWatch(DriveTable& drives, ArrivalHandler onArrival)
    : drives_(drives), onArrival_(std::move(onArrival)) {}

MountWatch::~MountWatch() { Stop(); }

bool MountWatch::Start() {
  // A watch already running is left alone and counts as started.
  if (thread_.joinable()) return true;
  const QString path = drives_.MountInfoPath();
  int mountFd = -1;
  int inotifyFd = -1;
  if (path.startsWith(QLatin1String("/proc/"))) {
    mountFd = ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC);
  } else {
    // An ordinary file is replaced or rewritten: watch its folder for either.
    inotifyFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // A folder that can't be watched counts as no inotify at all.
    if (inotifyFd >= 0 &&
        ::inotify_add_watch(inotifyFd, NativePath(QFileInfo(path).absolutePath()).constData(),
                            IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY) < 0) {
      ::close(inotifyFd);
      inotifyFd = -1;
    }
  }
  // Nothing to watch: no thread, and no eventfd is opened.
  if (mountFd < 0 && inotifyFd < 0) return false;
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) {
    if (mountFd >= 0) ::close(mountFd);
    if (inotifyFd >= 0) ::close(inotifyFd);
    return false;
  }
  // Letters present before the watch began are not arrivals.
  drives_.Refresh();
  drives_.TakeArrivals();
  thread_ = std::thread(&MountWatch::Run, this, mountFd, inotifyFd);
  return true;
}

void MountWatch::Stop() {
  if (!thread_.joinable()) return;
  const uint64_t one = 1;
  // Any nonzero count makes the eventfd readable, which wakes poll.
  [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
  thread_.join();
  ::close(stopFd_);
  stopFd_ = -1;
}

void MountWatch::Check() {
  drives_.Refresh();
  const quint32 arrivals = drives_.TakeArrivals();
  if (arrivals != 0 && onArrival_) onArrival_(arrivals);
}

void MountWatch::Run(int mountFd, int inotifyFd) {
  pollfd fds[2] = {{stopFd_, POLLIN, 0}, {mountFd >= 0 ? mountFd : inotifyFd, static_cast<short>(mountFd >= 0 ? POLLPRI : POLLIN), 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) continue;  // EINTR
    // A stop wins over a mount change that arrives in the same wake.
    if (fds[0].revents & POLLIN) break;
    if (fds[1].revents == 0) continue;
    if (inotifyFd >= 0) {
      char buffer[4096];
      // The descriptor is non-blocking, so draining ends when the queue is empty; the events'
      // content is not used, only that they came.
      while (::read(inotifyFd, buffer, sizeof buffer) > 0) {
      }
    }
    Check();
  }
  if (mountFd >= 0) ::close(mountFd);
  if (inotifyFd >= 0) ::close(inotifyFd);
}

}  // namespace pylondex::platform
