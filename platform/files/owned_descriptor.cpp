/*
 * Closes its descriptor when destroyed or replaced by move-assignment; a moved-from owner holds -1
 * and closes nothing.
 */
#include "platform/files/owned_descriptor.h"

#include <unistd.h>

namespace pylondex::platform {

OwnedDescriptor::~OwnedDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

OwnedDescriptor& OwnedDescriptor::operator=(OwnedDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

}  // namespace pylondex::platform
