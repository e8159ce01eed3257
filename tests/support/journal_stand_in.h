#pragma once
// A journal of the test's own: a datagram socket in a temporary folder that takes records as the
// journal's native socket does, and reads them back field by field (both forms of a field).
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <vector>

namespace pylondex::testing {

using JournalRecord = QMap<QByteArray, QString>;

// The fields of one datagram; nullopt when it breaks the format (a field without "=" or length,
// a length that runs past the end, a value not ended by a line break).
std::optional<JournalRecord> DecodeJournalDatagram(const QByteArray& datagram);

class JournalStandIn {
 public:
  JournalStandIn();
  ~JournalStandIn();
  JournalStandIn(const JournalStandIn&) = delete;
  JournalStandIn& operator=(const JournalStandIn&) = delete;

  QString Path() const { return dir_.path() + QStringLiteral("/journal.socket"); }
  bool IsBound() const { return fd_ >= 0; }

  // The next datagram, waiting at most `timeoutMs`; nullopt when none came in time.
  std::optional<QByteArray> NextDatagram(int timeoutMs);
  // Records, in order, until one answers `last` (which is kept too) or `timeoutMs` runs out in all;
  // `found` tells which. A datagram that breaks the format is kept as a record holding only
  // "BROKEN" (its bytes), so a test sees it. `meanwhile`, when given, runs every few milliseconds
  // while nothing comes (a test that serves a bus at the same time).
  std::vector<JournalRecord> Until(const std::function<bool(const JournalRecord&)>& last, int timeoutMs, bool& found,
                                   const std::function<void()>& meanwhile = {});

 private:
  QTemporaryDir dir_;
  int fd_ = -1;
};

}  // namespace pylondex::testing
