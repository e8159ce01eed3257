/*
 * Each function-local static is made once, on its first call.
 */
#include "platform/program_locks.h"

namespace pylondex {

std::mutex& ExaminationLock() {
  static std::mutex lock;
  return lock;
}

std::mutex& UpdateLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace pylondex
