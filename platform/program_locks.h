#pragma once
// Two of the three process-wide locks (the drive-list lock belongs to UsbDriveList). They exist
// before the first window and outlive every worker thread.
#include <mutex>

namespace pylondex {

// Held by every piece of work on USB drives. The arrival examination waits for it; the scan, the
// deletions and safe open only try it and give up with their busy message. Never taken while the
// drive-list lock is held, and never waited for on the window's thread.
std::mutex& ExaminationLock();

// Only ever tried, so that one update runs at a time.
std::mutex& UpdateLock();

}  // namespace pylondex
