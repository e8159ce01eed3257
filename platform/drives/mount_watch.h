#pragma once
// Watches the mount table and reports the letters of volumes that arrive. The thread sleeps in poll():
// the kernel wakes /proc/self/mountinfo with POLLPRI on every mount change; a mount table redirected
// to an ordinary file is watched with inotify instead.
#include <QtGlobal>

#include <functional>
#include <thread>

namespace pylondex::platform {

class DriveTable;

class MountWatch {
 public:
  using ArrivalHandler = std::function<void(quint32 unitMask)>;

  // The handler runs on the watch's own thread, once per change that brought new letters.
  MountWatch(DriveTable& drives, ArrivalHandler onArrival);
  ~MountWatch();
  MountWatch(const MountWatch&) = delete;
  MountWatch& operator=(const MountWatch&) = delete;

  // Starts watching; false when neither the mount table nor its folder can be watched.
  bool Start();
  void Stop();

 private:
  void Run(int mountFd, int inotifyFd);
  void Check();

  DriveTable& drives_;
  ArrivalHandler onArrival_;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace pylondex::platform
