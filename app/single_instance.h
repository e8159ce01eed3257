#pragma once
// One running instance per application name (the executable's file name) and user session. The
// first start holds a lock file and listens on a local socket; a later start finds the lock held,
// asks the first one to come forward through the socket, and ends. It hands over the startup id the
// desktop gave it (XDG_ACTIVATION_TOKEN on Wayland), with which the first one may take the focus.
#include <QObject>
#include <QString>

#include "platform/files/local_socket.h"
#include "platform/processes/file_lock.h"

namespace pylondex {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // `folder` holds the lock file and the socket (the session's runtime folder, ending with "/");
  // empty when there is none.
  SingleInstance(const QString& applicationName, const QString& folder, QObject* parent = nullptr);

  enum class Claimed {
    Alone,        // this is the only instance and now listens for later starts
    AnotherRuns,  // another instance holds the lock; it has been asked to come forward
    Unguarded,    // the lock can't be made at all (no folder, no file): run without the check
  };
  // `activationToken` goes to the instance that runs, when another does (empty: none).
  Claimed Claim(const QString& activationToken = QString());

  // The longest startup id handed over; a longer one, or one with other than visible ASCII
  // characters (a space counts as one), is dropped and the request comes without it.
  static constexpr qsizetype kMaxTokenLength = 512;

 signals:
  // A later start asked this instance to come forward, with its startup id (or an empty one).
  void RaiseRequested(const QString& activationToken);

 private:
  void OnRequest(const QByteArray& line);

  QString lockPath_;
  QString socketPath_;
  platform::FileLock lock_;
  platform::LocalLineListener listener_;  // after the lock: its socket goes while the lock is held
};

}  // namespace pylondex
