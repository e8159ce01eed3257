/*
 * Encodes records for the journal's native datagram protocol, and as one escaped text line as a
 * fallback. JournalWriter::Send builds the datagram, then under its mutex creates the datagram
 * socket on first use and keeps it for later calls. When the address doesn't fit, no socket can be
 * had or the send isn't whole, the line goes to standard error instead.
 */
#include "platform/journal.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QtEndian>

#include <cstdio>

#include "platform/files/local_socket.h"

namespace pylondex::platform {

namespace {

QByteArray EscapedValue(const QByteArray& value) {
  QByteArray out;
  out.reserve(value.size() + 2);
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      // A control byte becomes four characters, zero-padded to two hex digits: a tab, 0x09,
      // becomes \x09.
      out += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool IsJournalFieldName(const QByteArray& name) {
  // Names must be 1 to 64 bytes long and must not start with an underscore or a digit; lowercase
  // letters are refused.
  if (name.isEmpty() || name.size() > 64 || name.front() == '_') return false;
  if (name.front() >= '0' && name.front() <= '9') return false;
  for (const char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

QByteArray EncodeJournalFields(const JournalFields& fields) {
  QByteArray datagram;
  for (const auto& [name, text] : fields) {
    if (!IsJournalFieldName(name)) continue;
    const QByteArray value = text.toUtf8();
    datagram += name;
    // Without the length prefix, a line break in the value would end the field and let the rest
    // read as a NAME=value field of its own.
    if (value.contains('\n')) {
      // NAME, a line break, the value's length as 64 little-endian bits, the value, a line break.
      datagram += '\n';
      char length[8];
      // A 5-byte value gives the bytes 05 00 00 00 00 00 00 00.
      qToLittleEndian<quint64>(static_cast<quint64>(value.size()), length);
      datagram.append(length, sizeof length);
    } else {
      datagram += '=';
    }
    datagram += value;
    datagram += '\n';
  }
  return datagram;
}

QByteArray JournalLine(const JournalFields& fields) {
  QByteArray line;
  for (const auto& [name, text] : fields) {
    // Each MESSAGE field is prepended in turn, so when there are several the last one comes first;
    // a record without MESSAGE starts with its other fields.
    if (name == "MESSAGE") line.prepend(EscapedValue(text.toUtf8()));
  }
  for (const auto& [name, text] : fields) {
    if (name == "MESSAGE" || !IsJournalFieldName(name)) continue;
    line += ' ' + name + "=\"" + EscapedValue(text.toUtf8()) + '"';
  }
  return line;
}

JournalWriter::JournalWriter(QString socketPath) : socketPath_(std::move(socketPath)) {}

JournalWriter::~JournalWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool JournalWriter::Send(const JournalFields& fields) {
  const QByteArray datagram = EncodeJournalFields(fields);
  std::lock_guard lock(mutex_);
  bool sent = false;
  sockaddr_un address{};
  if (LocalSocketAddress(socketPath_, address)) {
    // A socket that can't be created leaves fd_ at -1, so the next call tries again.
    if (fd_ < 0) fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE, and a send shorter than the datagram
    // counts as a failure.
    sent = fd_ >= 0 && ::sendto(fd_, datagram.constData(), static_cast<size_t>(datagram.size()), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address) == datagram.size();
  }
  if (!sent) {
    const QByteArray line = JournalLine(fields) + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
  }
  return sent;
}

}  // namespace pylondex::platform
