#include "app/single_instance.h"

#include <QLocalSocket>

namespace pylondex {

namespace {
constexpr int kConnectTimeoutMs = 1000;
const QByteArray kRaise = QByteArrayLiteral("raise\n");
}  // namespace

SingleInstance::SingleInstance(const QString& applicationName, const QString& folder, QObject* parent)
    : QObject(parent),
      lockPath_(folder + applicationName + QStringLiteral(".instance")),
      socketPath_(folder + applicationName + QStringLiteral(".socket")) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

SingleInstance::Claimed SingleInstance::Claim() {
  const platform::FileLock::Result locked = lock_.TryLock(lockPath_, platform::FileLock::Kind::Exclusive);
  if (locked == platform::FileLock::Result::Failed) return Claimed::Unguarded;
  if (locked == platform::FileLock::Result::Locked) {
    // Whoever held the lock before is gone; a socket it left behind is stale.
    QLocalServer::removeServer(socketPath_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // Failing to listen leaves this instance running, only unreachable for later starts.
    server_.listen(socketPath_);
    return Claimed::Alone;
  }
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (socket.waitForConnected(kConnectTimeoutMs)) {
    socket.write(kRaise);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
  }
  return Claimed::AnotherRuns;
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (socket->readAll().contains('\n')) emit RaiseRequested();
    });
  }
}

}  // namespace pylondex
