/*
 * Finds clamd's local socket from its configuration and runs one scanning session over it. Open
 * connects without blocking, sends zIDSESSION and a zPING as request 1, and pumps until "1: PONG"
 * arrives. Submit then sends each file's duplicated descriptor as a numbered zFILDES request and
 * records it in pending_ by id. Pump waits on the socket, and ReadAnswers splits received_ at NUL
 * terminators, matching each "<id>: ..." line to its pending entry and reporting it through
 * onAnswer_. Fail keeps the first failure and closes the socket, after which every call returns
 * false; Finish drains what remains.
 */
#include "platform/files/clamd_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QList>
#include <QtGlobal>

#include <cerrno>
#include <cstring>

#include "platform/files/file_stream.h"
#include "platform/files/local_socket.h"
#include "platform/files/native_path.h"
#include "platform/test_seams.h"

namespace pylondex::platform {

namespace {

const QString kConfigurationFile = QStringLiteral("/etc/clamav/clamd.conf");
// clamd's configuration is a few kilobytes; more is not a configuration.
constexpr qint64 kMaxConfigurationBytes = 1024 * 1024;
// An answer names a signature and a descriptor; anything this long without its end is not clamd.
constexpr qsizetype kMaxAnswerBytes = 64 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The result is clamped to an hour so it fits poll's int milliseconds; a passed deadline gives
  // 0, which makes poll return at once.
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60 * 60 * 1000));
}

}  // namespace

QString LocalSocketOf(const QByteArray& configuration) {
  QString socket;
  for (const QByteArray& rawLine : configuration.split('\n')) {
    QByteArray line = rawLine;
    if (line.endsWith('\r')) line.chop(1);
    qsizetype start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    static constexpr char kKey[] = "LocalSocket";
    const qsizetype keyLength = sizeof kKey - 1;
    // For example, "  LocalSocket /run/clamav/clamd.ctl" skips two blanks, matches the key, then
    // takes the path after the following blanks.
    if (line.mid(start, keyLength) != kKey) continue;
    qsizetype value = start + keyLength;
    if (value >= line.size() || !IsBlank(line[value])) continue;  // "LocalSocketMode" and the like
    while (value < line.size() && IsBlank(line[value])) ++value;
    QByteArray path = line.mid(value);
    while (!path.isEmpty() && IsBlank(path.back())) path.chop(1);
    // Surrounding quotes are stripped; a value that is still not an absolute path is ignored.
    if (path.startsWith('"') && path.endsWith('"') && path.size() >= 2) path = path.mid(1, path.size() - 2);
    if (path.startsWith('/')) socket = DecodeFileName(path);
  }
  return socket;
}

QString ClamdSocketPath() {
  const QString forced = PYLONDEX_TEST_VARIABLE("PYLONDEX_CLAMD_SOCKET");
  if (!forced.isEmpty()) return forced;
  FileStream file;
  if (!file.OpenRegularForReading(kConfigurationFile)) return {};
  // Only one Read is made, of at most kMaxConfigurationBytes; an empty or failed read yields no
  // socket.
  QByteArray text(kMaxConfigurationBytes, Qt::Uninitialized);
  const qint64 read = file.Read(text.data(), text.size());
  if (read <= 0) return {};
  text.truncate(read);
  return LocalSocketOf(text);
}

bool ParseClamdAnswer(const QByteArray& line, quint64& id, ClamdAnswer& answer) {
  const qsizetype colon = line.indexOf(": ");
  // colon <= 0 rejects both a missing separator and an empty id.
  if (colon <= 0) return false;
  bool number = false;
  id = line.left(colon).toULongLong(&number);
  if (!number) return false;
  const QByteArray rest = line.mid(colon + 2);
  static constexpr char kFound[] = " FOUND";
  static constexpr char kError[] = " ERROR";
  // For example, "3: fd[12]: OK" gives id 3 and Clean.
  if (rest.endsWith(": OK")) {
    answer = {ClamdAnswer::Verdict::Clean, {}};
    return true;
  }
  if (rest.endsWith(kFound)) {
    // "fd[12]: Signature.Name FOUND": the name follows the first ": ".
    const qsizetype name = rest.indexOf(": ");
    if (name < 0) return false;
    // For rest "fd[12]: Eicar-Test FOUND", name is 6, so the signature starts at 8 and takes 24 -
    // 8 - 6 = 10 characters, giving "Eicar-Test".
    const QByteArray signature = rest.mid(name + 2, rest.size() - name - 2 - qsizetype(sizeof kFound - 1)).trimmed();
    if (signature.isEmpty()) return false;
    answer = {ClamdAnswer::Verdict::Found, QString::fromUtf8(signature)};
    return true;
  }
  if (rest.endsWith(kError)) {
    // The error text keeps all of rest before " ERROR", including its "fd[..]: " prefix.
    answer = {ClamdAnswer::Verdict::Error, QString::fromUtf8(rest.left(rest.size() - qsizetype(sizeof kError - 1)))};
    return true;
  }
  return false;
}

ClamdSession::ClamdSession(QString socketPath, std::chrono::milliseconds timeout, OnAnswer onAnswer, int inFlight)
    : socketPath_(std::move(socketPath)),
      timeout_(timeout),
      onAnswer_(std::move(onAnswer)),
      inFlight_(static_cast<size_t>(std::max(1, inFlight))) {}

ClamdSession::~ClamdSession() {
  EndSession();
  // Descriptors of unanswered requests are closed here, since otherwise only an answer closes
  // them.
  for (auto& [id, pending] : pending_) ::close(pending.fd);
}

bool ClamdSession::Fail(ClamdFailure failure) {
  // Only the first failure is kept, so a later symptom such as a timeout never hides its cause.
  if (failure_ == ClamdFailure::None) failure_ = failure;
  if (socket_ >= 0) {
    ::close(socket_);
    socket_ = -1;
  }
  return false;
}

void ClamdSession::EndSession() {
  if (socket_ < 0) return;
  // zEND goes out only on a healthy session and without waiting; sizeof includes the NUL that ends
  // the command.
  if (failure_ == ClamdFailure::None) {
    static constexpr char kEnd[] = "zEND";
    (void)::send(socket_, kEnd, sizeof kEnd, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  ::close(socket_);
  socket_ = -1;
}

std::vector<quint64> ClamdSession::Unanswered() const {
  std::vector<quint64> tags;
  tags.reserve(pending_.size());
  for (const auto& [id, pending] : pending_) tags.push_back(pending.tag);
  return tags;
}

bool ClamdSession::Open() {
  // Calling Open on a connected socket only reports whether the session is still healthy.
  if (socket_ >= 0) return IsOpen();
  if (failure_ != ClamdFailure::None) return false;
  sockaddr_un address{};
  if (!LocalSocketAddress(socketPath_, address)) return Fail(ClamdFailure::NoClamd);

  socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket_ < 0) return Fail(ClamdFailure::NoClamd);
  if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // A full backlog: the connection is made once clamd takes it, within the bound.
    if (errno != EAGAIN && errno != EINPROGRESS) return Fail(ClamdFailure::NoClamd);
    pollfd wait{socket_, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    // A zero from poll is the timeout; otherwise the pending connect's outcome is read from
    // SO_ERROR.
    if (::poll(&wait, 1, static_cast<int>(timeout_.count())) <= 0) return Fail(ClamdFailure::TimedOut);
    if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
      return Fail(ClamdFailure::NoClamd);
  }
  // The session starts with a ping, request 1: its "PONG" tells clamd from anything else.
  static constexpr char kStart[] = "zIDSESSION\0zPING";
  // sizeof kStart includes the NUL after zPING, so both commands go out terminated.
  if (!SendAll(QByteArray(kStart, sizeof kStart))) return false;
  // Request 1 was the ping, so the first file gets id 2.
  nextId_ = 2;
  // ReadAnswers sets pinged_ on "1: PONG"; any other first line fails the session inside Pump.
  while (!pinged_) {
    if (!Pump(false)) return false;
  }
  return true;
}

ClamdFailure ClamdSession::LostOrNotClamd() {
  // What came before the other end closed tells clamd, which would have said "PONG", from the rest.
  if (!pinged_) {
    char buffer[512];
    // Nothing is waited for here; only bytes already queued are taken.
    const ssize_t size = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (size > 0) received_.append(buffer, size);
    if (!received_.isEmpty()) return ClamdFailure::NotClamd;
  }
  return ClamdFailure::Lost;
}

bool ClamdSession::SendAll(const QByteArray& bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t written = ::send(socket_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent),
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written > 0) {
      sent += written;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // While the socket is full, Pump also reads answers, so clamd can keep draining requests
      // instead of stalling on its own sends.
      if (!Pump(true)) return false;
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return Fail(LostOrNotClamd());
    }
  }
  return true;
}

bool ClamdSession::SendDescriptor(int fd) {
  // The command and the character that carries the descriptor go in one packet, as clamd allows.
  static constexpr char kCommand[] = "zFILDES\0";  // the terminator, then the carrying character
  // The buffer is sized for exactly one descriptor in one SCM_RIGHTS message.
  char control[CMSG_SPACE(sizeof(int))] = {};
  iovec data{const_cast<char*>(kCommand), sizeof kCommand};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  for (;;) {
    const ssize_t sent = ::sendmsg(socket_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent == static_cast<ssize_t>(sizeof kCommand)) return true;
    // After a partial send the descriptor has already gone with the bytes that were sent, so the
    // rest of the command goes as plain bytes.
    if (sent > 0) return SendAll(QByteArray(kCommand + sent, static_cast<qsizetype>(sizeof kCommand) - sent));
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!Pump(true)) return false;
      continue;
    }
    return Fail(LostOrNotClamd());
  }
}

bool ClamdSession::Submit(int fd, quint64 tag) {
  if (!IsOpen()) return false;
  // At the bound, answers are read until one frees a slot; each answer removes one entry.
  while (pending_.size() >= inFlight_) {
    if (!Pump(false)) return false;
  }
  // clamd receives a duplicate, which pending_ closes on answer, and the caller's descriptor stays
  // the caller's.
  const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (held < 0) {
    // A failed duplicate answers the tag at once as an error and keeps the session open.
    onAnswer_(tag, {ClamdAnswer::Verdict::Error, QStringLiteral("descriptor")});
    return true;
  }
  // Ids follow the order in which commands are sent, starting after the ping's 1.
  const quint64 id = nextId_++;
  pending_.emplace(id, Pending{tag, held});
  // The entry is recorded before sending, so an answer read while SendDescriptor pumps can find
  // it.
  return SendDescriptor(held);
}

bool ClamdSession::Finish() {
  while (IsOpen() && !pending_.empty()) {
    if (!Pump(false)) return false;
  }
  return IsOpen();
}

bool ClamdSession::Pump(bool wantWrite) {
  // The deadline is fixed once per call, so restarts after EINTR never extend the wait.
  const Clock::time_point deadline = Clock::now() + timeout_;
  for (;;) {
    pollfd wait{socket_, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0};
    const int ready = ::poll(&wait, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Fail(ClamdFailure::Lost);
    // Something that said words of its own and then nothing more before the "PONG" is not clamd.
    if (ready == 0) return Fail(!pinged_ && !received_.isEmpty() ? ClamdFailure::NotClamd : ClamdFailure::TimedOut);
    if (wait.revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!ReadAnswers()) return false;
      // When no write is wanted, one round of reading is enough to return.
      if (!wantWrite) return true;
    }
    // When a write is wanted, only writability ends the wait; after reading answers the loop polls
    // again within the same deadline.
    if (wait.revents & POLLOUT) return true;
  }
}

bool ClamdSession::ReadAnswers() {
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t size = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (size < 0 && errno == EINTR) continue;
    // The socket has no more data for now, so reading stops and parsing begins.
    if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (size <= 0) {
      // Closed: whatever came before still counts, the rest is lost.
      if (!received_.isEmpty() && !pinged_) return Fail(ClamdFailure::NotClamd);
      return Fail(ClamdFailure::Lost);
    }
    received_.append(buffer, size);
  }
  qsizetype start = 0;
  // Each answer ends with NUL; complete lines are handled and start moves past each one, so a
  // partial line waits for more bytes.
  for (qsizetype end; (end = received_.indexOf('\0', start)) >= 0; start = end + 1) {
    const QByteArray line = received_.mid(start, end - start);
    if (!pinged_) {
      // Before the ping is confirmed, the first line must be exactly "1: PONG".
      if (line != "1: PONG") return Fail(ClamdFailure::NotClamd);
      pinged_ = true;
      continue;
    }
    quint64 id = 0;
    ClamdAnswer answer;
    // A line that does not parse and an id that is not pending are handled alike.
    const auto found = ParseClamdAnswer(line, id, answer) ? pending_.find(id) : pending_.end();
    // clamd's own complaints about the session (a timed-out command, too many requests) end it.
    if (found == pending_.end()) return Fail(ClamdFailure::Lost);
    const quint64 tag = found->second.tag;
    ::close(found->second.fd);
    pending_.erase(found);
    // The descriptor is closed and the entry erased before the callback runs, so Unanswered no
    // longer lists the tag.
    onAnswer_(tag, answer);
  }
  // Only consumed lines are dropped; an unfinished answer stays at the front.
  received_.remove(0, start);
  // An unfinished line longer than 64 KiB ends the session: as Lost after the PONG, and as
  // NotClamd before it.
  if (received_.size() > kMaxAnswerBytes) return Fail(pinged_ ? ClamdFailure::Lost : ClamdFailure::NotClamd);
  return true;
}

}  // namespace pylondex::platform
