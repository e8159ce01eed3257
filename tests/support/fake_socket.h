#pragma once
// A local socket of the test's own that is not clamd: it answers each connection with fixed bytes
// (or nothing), then keeps the connection open until it goes away, or closes it at once.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace pylondex::testing {

class FakeSocket {
 public:
  FakeSocket(QByteArray reply, bool close);
  ~FakeSocket();
  FakeSocket(const FakeSocket&) = delete;
  FakeSocket& operator=(const FakeSocket&) = delete;

  QString Path() const { return dir_.path() + QStringLiteral("/fake.sock"); }
  bool IsBound() const { return bound_; }

 private:
  void Serve();

  QTemporaryDir dir_;
  QByteArray reply_;
  bool close_;
  int listener_ = -1;
  bool bound_ = false;
  std::thread server_;
  std::vector<int> connections_;  // only the server's thread touches it until it has ended
};

}  // namespace pylondex::testing
