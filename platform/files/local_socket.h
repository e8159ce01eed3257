#pragma once
// Local (Unix-domain) stream sockets between the programs of one user: a listener that hands over
// the first line of each connection, and a sender of one message. Every read is bounded and every
// wait timed; only the user who listens can connect.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/files/owned_descriptor.h"

class QSocketNotifier;
struct sockaddr_un;

namespace pylondex::platform {

// The address of the local socket at `path`; false when the name doesn't fit one.
bool LocalSocketAddress(const QString& path, sockaddr_un& address);

// Connects to the socket at `path`, sends `data` and closes the connection. False when nothing
// listens there or the message isn't taken within `timeout`.
bool SendToLocalSocket(const QString& path, const QByteArray& data, std::chrono::milliseconds timeout);

class LocalLineListener : public QObject {
  Q_OBJECT
 public:
  // At most this many connections are read at a time; more are closed at once.
  static constexpr int kMaxConnections = 16;

  // Lines longer than `maxLine` bytes (without their end) are no lines of ours.
  explicit LocalLineListener(qsizetype maxLine, QObject* parent = nullptr);
  ~LocalLineListener() override;
  LocalLineListener(const LocalLineListener&) = delete;
  LocalLineListener& operator=(const LocalLineListener&) = delete;

  // Listens at `path` in place of a socket left there (never of another kind of file), for this
  // user alone. The socket goes again with the listener. False when it can't listen.
  bool Listen(const QString& path);

 signals:
  // The first line of a connection, without its end; the connection is closed after it. A
  // connection that ends before its line does, or whose line is too long, tells nothing.
  void LineReceived(const QByteArray& line);

 private:
  struct Connection;
  void Accept();
  void Read(Connection* connection);
  void Drop(Connection* connection);

  qsizetype maxLine_;
  QByteArray path_;  // where this listener made its socket
  OwnedDescriptor socket_;
  QSocketNotifier* incoming_ = nullptr;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace pylondex::platform
