#include "platform/files/local_socket.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <algorithm>
#include <cstring>

#include "platform/files/native_path.h"

namespace pylondex::platform {

bool LocalSocketAddress(const QString& path, sockaddr_un& address) {
  const QByteArray native = NativePath(path);
  address = {};
  address.sun_family = AF_UNIX;
  if (native.isEmpty() || native.contains('\0') || static_cast<size_t>(native.size()) >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
  return true;
}

bool SendToLocalSocket(const QString& path, const QByteArray& data, std::chrono::milliseconds timeout) {
  sockaddr_un address;
  if (!LocalSocketAddress(path, address)) return false;
  const OwnedDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.IsValid()) return false;
  // A blocking local socket waits for a full backlog, and for room to send, no longer than this.
  const auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 1);
  const timeval bound{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  if (::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound) != 0) return false;
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  qsizetype sent = 0;
  while (sent < data.size()) {
    const ssize_t now = ::send(socket.Get(), data.constData() + sent, static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) return false;
    sent += now;
  }
  return true;
}

struct LocalLineListener::Connection {
  OwnedDescriptor socket;
  QSocketNotifier* readable = nullptr;
  QByteArray line;
};

LocalLineListener::LocalLineListener(qsizetype maxLine, QObject* parent) : QObject(parent), maxLine_(maxLine) {}

LocalLineListener::~LocalLineListener() {
  if (!path_.isEmpty()) ::unlink(path_.constData());
}

bool LocalLineListener::Listen(const QString& path) {
  if (socket_.IsValid()) return false;
  const QByteArray native = NativePath(path);
  sockaddr_un address;
  if (!LocalSocketAddress(path, address)) return false;
  // A socket left by an instance that has gone is replaced; any other file stays, and this one is
  // then not reached.
  struct stat left {};
  if (::lstat(native.constData(), &left) == 0 && S_ISSOCK(left.st_mode)) ::unlink(native.constData());

  OwnedDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.IsValid()) return false;
  // Linux gives the socket's file the mode of the socket itself: only this user may connect, with
  // no moment in which anyone else could.
  if (::fchmod(socket.Get(), S_IRUSR | S_IWUSR) != 0) return false;
  if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  path_ = native;
  if (::listen(socket.Get(), kMaxConnections) != 0) return false;
  socket_ = std::move(socket);
  incoming_ = new QSocketNotifier(socket_.Get(), QSocketNotifier::Read, this);
  connect(incoming_, &QSocketNotifier::activated, this, &LocalLineListener::Accept);
  return true;
}

void LocalLineListener::Accept() {
  for (;;) {
    OwnedDescriptor accepted(::accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!accepted.IsValid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // none left (or none to be had now): the notifier tells of the next
    }
    if (connections_.size() >= static_cast<size_t>(kMaxConnections)) continue;  // closed at once
    auto connection = std::make_unique<Connection>();
    connection->socket = std::move(accepted);
    connection->readable = new QSocketNotifier(connection->socket.Get(), QSocketNotifier::Read, this);
    Connection* reading = connection.get();
    connect(connection->readable, &QSocketNotifier::activated, this, [this, reading] { Read(reading); });
    connections_.push_back(std::move(connection));
    Read(reading);  // a sender that wrote before it was accepted has its line waiting
  }
}

void LocalLineListener::Read(Connection* connection) {
  // One byte beyond the bound tells a line that is too long from one that just fits.
  char buffer[4096];
  for (;;) {
    const qsizetype room = std::min<qsizetype>(maxLine_ + 1 - connection->line.size(), sizeof buffer);
    const ssize_t size = ::recv(connection->socket.Get(), buffer, static_cast<size_t>(room), 0);
    if (size < 0 && errno == EINTR) continue;
    if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the rest comes later
    if (size <= 0) {
      Drop(connection);  // ended (or failed) before its line did
      return;
    }
    connection->line.append(buffer, size);
    const qsizetype end = connection->line.indexOf('\n');
    if (end >= 0 && end <= maxLine_) {
      const QByteArray line = connection->line.left(end);
      Drop(connection);
      emit LineReceived(line);
      return;
    }
    if (connection->line.size() > maxLine_) {
      Drop(connection);
      return;
    }
  }
}

void LocalLineListener::Drop(Connection* connection) {
  const auto found = std::find_if(connections_.begin(), connections_.end(),
                                  [connection](const std::unique_ptr<Connection>& one) { return one.get() == connection; });
  if (found == connections_.end()) return;
  // The notifier may be the one whose signal is being delivered: it goes once that is done.
  connection->readable->setEnabled(false);
  connection->readable->deleteLater();
  connections_.erase(found);
}

}  // namespace pylondex::platform
