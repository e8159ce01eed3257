#include "app/single_instance.h"

#include <QLocalSocket>
#include <QVariant>

#include <algorithm>

namespace pylondex {

namespace {
constexpr int kConnectTimeoutMs = 1000;
// "raise", then a space and the startup id when there is one, then a line end.
const QByteArray kRaise = QByteArrayLiteral("raise");
// A request is one line; anything longer is no request of ours.
constexpr qsizetype kMaxLine = 16 + SingleInstance::kMaxTokenLength;

bool IsToken(const QByteArray& token) {
  if (token.isEmpty() || token.size() > SingleInstance::kMaxTokenLength) return false;
  return std::all_of(token.begin(), token.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}
}  // namespace

SingleInstance::SingleInstance(const QString& applicationName, const QString& folder, QObject* parent)
    : QObject(parent),
      lockPath_(folder + applicationName + QStringLiteral(".instance")),
      socketPath_(folder + applicationName + QStringLiteral(".socket")) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

SingleInstance::Claimed SingleInstance::Claim(const QString& activationToken) {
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
    QByteArray request = kRaise;
    const QByteArray token = activationToken.toUtf8();
    if (IsToken(token)) request += ' ' + token;
    socket.write(request + '\n');
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
  }
  return Claimed::AnotherRuns;
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // One request per connection: its first line, read to the bound.
      QByteArray line = socket->property("line").toByteArray() + socket->read(kMaxLine);
      const qsizetype end = line.indexOf('\n');
      if (end < 0 && line.size() < kMaxLine) {
        socket->setProperty("line", line);
        return;
      }
      socket->disconnect(this);
      socket->abort();
      if (end >= 0) OnRequest(line.left(end));
    });
  }
}

void SingleInstance::OnRequest(const QByteArray& line) {
  if (line == kRaise) {
    emit RaiseRequested(QString());
  } else if (line.startsWith(kRaise + ' ')) {
    const QByteArray token = line.mid(kRaise.size() + 1);
    emit RaiseRequested(IsToken(token) ? QString::fromLatin1(token) : QString());
  }
}

}  // namespace pylondex
