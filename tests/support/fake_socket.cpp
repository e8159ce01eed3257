/*
 * Serves a Unix-domain socket in the fixture's temporary folder on a thread of its own. The
 * constructor binds and listens, Serve accepts until the listener is shut down, and the destructor
 * joins that thread before closing the kept connections and the listener.
 */
#include "tests/support/fake_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace pylondex::testing {

FakeSocket::FakeSocket(QByteArray reply, bool close) : reply_(std::move(reply)), close_(close) {
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = Path().toUtf8();
  // A path too long for sun_path, which must keep room for the zero that ends it in the zeroed
  // address, leaves the socket unbound and starts no thread.
  if (listener_ < 0 || static_cast<size_t>(path.size()) >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  bound_ = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           ::listen(listener_, 4) == 0;
  if (bound_) server_ = std::thread([this] { Serve(); });
}

FakeSocket::~FakeSocket() {
  // Shutting the listener down wakes the server's accept.
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  if (server_.joinable()) server_.join();
  for (const int fd : connections_) ::close(fd);
  if (listener_ >= 0) ::close(listener_);
}

void FakeSocket::Serve() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // accept fails once the destructor shuts the listener down, and that ends the thread.
    if (fd < 0) return;
    // MSG_NOSIGNAL makes a peer that already left give an error instead of SIGPIPE; the result is
    // ignored.
    if (!reply_.isEmpty()) (void)::send(fd, reply_.constData(), static_cast<size_t>(reply_.size()), MSG_NOSIGNAL);
    if (close_) {
      ::close(fd);
    } else {
      connections_.push_back(fd);
    }
  }
}

}  // namespace pylondex::testing
