/*
 * Stands in for the journal's native socket. The constructor binds a datagram socket at Path(),
 * NextDatagram waits for one datagram, and Until collects decoded datagrams until one matches. The
 * decoder takes both field forms: NAME=value lines, and NAME followed by a binary length. A socket
 * that could not be bound leaves fd_ at -1, and then every wait answers nothing at once.
 */
#include "tests/support/journal_stand_in.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QtEndian>

#include <chrono>
#include <cstring>

namespace pylondex::testing {

// An empty datagram decodes to an empty record. A name given twice keeps its last value, because
// QMap::insert replaces the earlier one.
std::optional<JournalRecord> DecodeJournalDatagram(const QByteArray& datagram) {
  JournalRecord record;
  qsizetype at = 0;
  while (at < datagram.size()) {
    const qsizetype lineEnd = datagram.indexOf('\n', at);
    // A line with no break after it rejects the whole datagram.
    if (lineEnd < 0) return std::nullopt;
    const qsizetype equals = datagram.indexOf('=', at);
    // An "=" before the line's end marks the text form. An "=" found only in a later line means
    // this line is a binary field's name.
    if (equals >= 0 && equals < lineEnd) {
      record.insert(datagram.mid(at, equals - at), QString::fromUtf8(datagram.mid(equals + 1, lineEnd - equals - 1)));
      at = lineEnd + 1;
      continue;
    }
    // NAME\n, 64-bit little-endian length, value, \n
    const QByteArray name = datagram.mid(at, lineEnd - at);
    const qsizetype lengthAt = lineEnd + 1;
    if (datagram.size() - lengthAt < 8) return std::nullopt;
    const quint64 length = qFromLittleEndian<quint64>(datagram.constData() + lengthAt);
    const qsizetype valueAt = lengthAt + 8;
    // The value and its closing break must fit after the length. For "A\n", eight bytes holding 3,
    // then "xyz\n": the size is 14, valueAt is 10, and 3 fits in 14 - 10 - 1.
    if (length > static_cast<quint64>(datagram.size() - valueAt - 1)) return std::nullopt;
    const auto size = static_cast<qsizetype>(length);
    if (datagram[valueAt + size] != '\n') return std::nullopt;
    record.insert(name, QString::fromUtf8(datagram.mid(valueAt, size)));
    at = valueAt + size + 1;
  }
  return record;
}

JournalStandIn::JournalStandIn() {
  const QByteArray path = Path().toLocal8Bit();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room in sun_path for the zero that ends it; a longer path leaves the
  // socket unmade.
  if (static_cast<size_t>(path.size()) >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

JournalStandIn::~JournalStandIn() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<QByteArray> JournalStandIn::NextDatagram(int timeoutMs) {
  if (fd_ < 0) return std::nullopt;
  pollfd wait{fd_, POLLIN, 0};
  if (::poll(&wait, 1, timeoutMs) <= 0) return std::nullopt;
  QByteArray datagram(256 * 1024, Qt::Uninitialized);
  const ssize_t got = ::recv(fd_, datagram.data(), static_cast<size_t>(datagram.size()), 0);
  if (got < 0) return std::nullopt;
  datagram.truncate(got);
  return datagram;
}

std::vector<JournalRecord> JournalStandIn::Until(const std::function<bool(const JournalRecord&)>& last, int timeoutMs,
                                                 bool& found, const std::function<void()>& meanwhile) {
  found = false;
  std::vector<JournalRecord> records;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The deadline covers the whole call, not each single wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return records;
    if (meanwhile) meanwhile();
    // With `meanwhile`, waits come in 10 ms slices so that it keeps running. Without it, one wait
    // takes all the time left, and silence ends the call.
    const std::optional<QByteArray> datagram = NextDatagram(meanwhile ? 10 : static_cast<int>(left.count()));
    if (!datagram) {
      if (meanwhile) continue;
      return records;
    }
    const std::optional<JournalRecord> record = DecodeJournalDatagram(*datagram);
    records.push_back(record ? *record : JournalRecord{{QByteArrayLiteral("BROKEN"), QString::fromLatin1(datagram->toHex())}});
    // `last` is only asked of records that decoded.
    if (record && last(*record)) {
      found = true;
      return records;
    }
  }
}

}  // namespace pylondex::testing
