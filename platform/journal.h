#pragma once
// Structured records for the system journal: one datagram of fields to its native socket, as the
// journal's own client library writes them; where no journal listens, one line on standard error.
#include <QByteArray>
#include <QString>

#include <mutex>
#include <utility>
#include <vector>

namespace pylondex::platform {

// One field: its name (capital letters, digits and underscores, not starting with an underscore)
// and its value.
using JournalField = std::pair<QByteArray, QString>;
using JournalFields = std::vector<JournalField>;

// syslog's priorities, as the journal's PRIORITY field holds them.
namespace priority {
constexpr int kError = 3;
constexpr int kWarning = 4;
constexpr int kNotice = 5;
constexpr int kInfo = 6;
}  // namespace priority

// True for a name the journal takes.
bool IsJournalFieldName(const QByteArray& name);

// The datagram of `fields`: NAME=value lines. A value with a line break is sent in the journal's
// length-prefixed form, so that a name chosen by a stick's maker can't add fields of its own. Fields
// with names the journal doesn't take are left out.
QByteArray EncodeJournalFields(const JournalFields& fields);

// The same record as one line of text: MESSAGE, then the other fields as NAME="value" with control
// characters, quotes and backslashes escaped, so that one record stays one line.
QByteArray JournalLine(const JournalFields& fields);

class JournalWriter {
 public:
  // Writes to the socket at `socketPath`.
  explicit JournalWriter(QString socketPath);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Sends one record; safe from any thread. False when the journal didn't take it: the record then
  // went to standard error as one line.
  bool Send(const JournalFields& fields);

 private:
  QString socketPath_;
  std::mutex mutex_;
  int fd_ = -1;
};

}  // namespace pylondex::platform
