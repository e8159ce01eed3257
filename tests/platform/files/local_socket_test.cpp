// Local sockets between the programs of one user: the listener's socket (its owner alone, what it
// replaces and what it leaves alone), the lines it hands over to their bound, the connections it
// keeps at a time, and the sender.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/files/local_socket.h"
#include "platform/files/native_path.h"
#include "platform/files/owned_descriptor.h"

namespace pylondex::platform {
namespace {

using namespace std::chrono_literals;

constexpr qsizetype kMaxLine = 8;

// Runs the event loop until `condition` holds, for at most two seconds.
template <typename Condition>
bool ProcessEventsUntil(Condition condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > 2000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

bool SendAll(const OwnedDescriptor& socket, const QByteArray& data) {
  return ::send(socket.Get(), data.constData(), static_cast<size_t>(data.size()), MSG_NOSIGNAL) == data.size();
}

// Whether the listener has closed `socket`: its end of the connection reads as ended.
bool ClosedByListener(const OwnedDescriptor& socket) {
  return ProcessEventsUntil([&] {
    char byte = 0;
    return ::recv(socket.Get(), &byte, 1, MSG_DONTWAIT) == 0;
  });
}

// A connection of the test's own that doesn't wait for a full backlog: the listener takes each
// from it while the event loop runs.
OwnedDescriptor ConnectWhileListening(const QString& path) {
  const QByteArray native = NativePath(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
  OwnedDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const bool connected = ProcessEventsUntil(
      [&] { return ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0; });
  return connected ? std::move(socket) : OwnedDescriptor();
}

struct Listening {
  QTemporaryDir folder;
  QString path = folder.filePath(QStringLiteral("program.socket"));
  LocalLineListener listener{kMaxLine};
  std::vector<QByteArray> lines;
  Listening() {
    QObject::connect(&listener, &LocalLineListener::LineReceived, [this](const QByteArray& line) { lines.push_back(line); });
  }
  // Waits for a line sent after everything before it, so that what came before has been read.
  bool Settle() {
    const size_t before = lines.size();
    if (!SendToLocalSocket(path, "end\n", 1s)) return false;
    return ProcessEventsUntil([&] { return lines.size() > before && lines.back() == "end"; });
  }
};

TEST(LocalLineListener, ItsSocketIsItsOwnersAloneAndGoesWithIt) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("program.socket"));
  {
    LocalLineListener listener(kMaxLine);
    const mode_t previous = ::umask(0);  // a umask that would let everyone in
    const bool listens = listener.Listen(path);
    ::umask(previous);
    ASSERT_TRUE(listens);
    struct stat made {};
    ASSERT_EQ(::lstat(NativePath(path).constData(), &made), 0);
    EXPECT_TRUE(S_ISSOCK(made.st_mode));
    EXPECT_EQ(made.st_mode & 07777, 0600u);
    EXPECT_FALSE(listener.Listen(path));  // once
  }
  EXPECT_FALSE(QFile::exists(path));
}

TEST(LocalLineListener, ReplacesASocketLeftBehindButNoOtherFile) {
  {
    // An instance that ended without a word left its socket: the next one listens in its place.
    Listening listening;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = NativePath(listening.path);
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    {
      const OwnedDescriptor left(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      ASSERT_EQ(::bind(left.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ASSERT_TRUE(QFile::exists(listening.path));
    ASSERT_TRUE(listening.listener.Listen(listening.path));
    ASSERT_TRUE(listening.Settle());
  }
  {
    // Any other file there is not the listener's to remove: it is left as it was, unreached.
    Listening listening;
    QFile other(listening.path);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("kept");
    other.close();
    EXPECT_FALSE(listening.listener.Listen(listening.path));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "kept");
  }
}

TEST(LocalLineListener, HandsOverEachConnectionsFirstLineToItsBound) {
  struct Case {
    const char* name;
    std::vector<QByteArray> parts;  // sent one after the other, then the sender closes
    std::vector<QByteArray> lines;
  };
  const Case cases[] = {
      {"a line", {"raise\n"}, {"raise"}},
      {"a line in parts", {"ra", "is", "e\n"}, {"raise"}},
      {"a line as long as the bound", {"12345678\n"}, {"12345678"}},
      {"a line one byte too long", {"123456789\n"}, {}},
      {"a long line in parts", {"1234", "56789\n"}, {}},
      {"an empty line", {"\n"}, {""}},
      {"no line end before the sender goes", {"raise"}, {}},
      {"two lines: the first counts", {"one\ntwo\n"}, {"one"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listening listening;
    ASSERT_TRUE(listening.listener.Listen(listening.path));
    {
      const OwnedDescriptor sender = ConnectWhileListening(listening.path);
      ASSERT_TRUE(sender.IsValid());
      for (const QByteArray& part : c.parts) {
        ASSERT_TRUE(SendAll(sender, part));
        QCoreApplication::processEvents();
      }
      // A line, or too long a line, ends the connection from the listener's side.
      if (c.parts.back().contains('\n')) {
        EXPECT_TRUE(ClosedByListener(sender));
      }
    }
    ASSERT_TRUE(listening.Settle());
    std::vector<QByteArray> expected = c.lines;
    expected.push_back("end");
    EXPECT_EQ(listening.lines, expected);
  }
}

TEST(LocalLineListener, ConnectionsBeyondItsBoundAreClosedAtOnce) {
  Listening listening;
  ASSERT_TRUE(listening.listener.Listen(listening.path));
  std::vector<OwnedDescriptor> idle;
  for (int i = 0; i < LocalLineListener::kMaxConnections; ++i) {
    idle.push_back(ConnectWhileListening(listening.path));
    ASSERT_TRUE(idle.back().IsValid());
  }
  const OwnedDescriptor beyond = ConnectWhileListening(listening.path);
  ASSERT_TRUE(beyond.IsValid());
  EXPECT_TRUE(ClosedByListener(beyond));
  // The connections it keeps are still heard; once one has gone, a new one is kept again.
  ASSERT_TRUE(SendAll(idle.front(), "first\n"));
  ASSERT_TRUE(ProcessEventsUntil([&] { return listening.lines == std::vector<QByteArray>{"first"}; }));
  ASSERT_TRUE(listening.Settle());
}

TEST(SendToLocalSocket, FailsWhereNothingListens) {
  QTemporaryDir folder;
  EXPECT_FALSE(SendToLocalSocket(folder.filePath(QStringLiteral("none.socket")), "raise\n", 100ms));
  QFile plain(folder.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  EXPECT_FALSE(SendToLocalSocket(plain.fileName(), "raise\n", 100ms));
  EXPECT_FALSE(SendToLocalSocket(folder.filePath(QString(200, QLatin1Char('n'))), "raise\n", 100ms));  // no address
}

}  // namespace
}  // namespace pylondex::platform
