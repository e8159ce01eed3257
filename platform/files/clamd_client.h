#pragma once
// ClamAV's daemon, clamd, over its local socket. Files are handed over as open descriptors
// ("zFILDES" with SCM_RIGHTS), never by path, in one session ("zIDSESSION") that keeps a few
// requests in flight so that clamd's own threads work side by side. Every wait is bounded.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace pylondex::platform {

// The socket named by "LocalSocket" in clamd's configuration text (the last such line counts, as
// clamd reads it); empty when there is none.
QString LocalSocketOf(const QByteArray& configuration);
// Where clamd listens: PYLONDEX_CLAMD_SOCKET (tests), else LocalSocket in /etc/clamav/clamd.conf.
// Empty when neither names one.
QString ClamdSocketPath();

// clamd's answer about one file.
struct ClamdAnswer {
  enum class Verdict {
    Clean,
    Found,  // `text` is the signature's name
    Error,  // clamd couldn't scan the file; `text` is its own words
  };
  Verdict verdict = Verdict::Clean;
  QString text;
};

// Splits one answer line of a session, "<id>: <what>: <result>" without its terminator. False when
// the line is not one of clamd's answers.
bool ParseClamdAnswer(const QByteArray& line, quint64& id, ClamdAnswer& answer);

enum class ClamdFailure {
  None,
  NoClamd,   // no socket named, or nothing listens on it
  TimedOut,  // clamd took longer than the bound to answer
  NotClamd,  // what answered doesn't speak clamd's protocol
  Lost,      // clamd closed the connection in the middle
};

class ClamdSession {
 public:
  // `tag` is the caller's name for a file; every submitted tag gets exactly one answer or, once the
  // session has failed, stays among the unanswered.
  using OnAnswer = std::function<void(quint64 tag, const ClamdAnswer& answer)>;

  // `timeout` bounds the connection and each wait for clamd to take a request or to answer one.
  ClamdSession(QString socketPath, std::chrono::milliseconds timeout, OnAnswer onAnswer, int inFlight = 8);
  ~ClamdSession();
  ClamdSession(const ClamdSession&) = delete;
  ClamdSession& operator=(const ClamdSession&) = delete;

  // Connects, starts the session and makes sure clamd answers. False (with Failure()) otherwise.
  bool Open();
  // Hands clamd the file open as `fd` (a duplicate is held until its answer). Waits, reading
  // answers, while the requests in flight are at their bound. False once the session has failed.
  bool Submit(int fd, quint64 tag);
  // Waits until every submitted file is answered. False when the session failed first.
  bool Finish();

  ClamdFailure Failure() const { return failure_; }
  bool IsOpen() const { return socket_ >= 0 && failure_ == ClamdFailure::None; }
  // The tags submitted and never answered, after a failure.
  std::vector<quint64> Unanswered() const;

 private:
  bool Fail(ClamdFailure failure);
  // Why a connection that closed on a write failed.
  ClamdFailure LostOrNotClamd();
  bool SendAll(const QByteArray& bytes);
  bool SendDescriptor(int fd);
  // Waits for the socket (readable, or writable too when `wantWrite`) and reads what has come.
  bool Pump(bool wantWrite);
  bool ReadAnswers();
  void EndSession();

  QString socketPath_;
  std::chrono::milliseconds timeout_;
  OnAnswer onAnswer_;
  size_t inFlight_;
  int socket_ = -1;
  ClamdFailure failure_ = ClamdFailure::None;
  quint64 nextId_ = 1;
  struct Pending {
    quint64 tag;
    int fd;  // held until clamd answers
  };
  std::map<quint64, Pending> pending_;  // by request id
  QByteArray received_;
  bool pinged_ = false;
};

}  // namespace pylondex::platform
