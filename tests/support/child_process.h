#pragma once
// Runs part of a test in a forked child process: to see what another process sees, to end a
// process without any clean-up, or to act as a user without administrative rights.
#include <QByteArray>
#include <QString>

#include <functional>

namespace pylondex::testing {

// Runs `body` in a child process and answers what it reported: empty when all went well. The
// child ends with _exit, so nothing of it is cleaned up (a crash, as far as files are concerned).
QString RunInChild(const std::function<QString()>& body);

// What a watched child process did.
struct ChildOutcome {
  bool ended = false;     // it ended by itself, normally, within its time
  bool timedOut = false;  // it was killed when its time ran out
  QByteArray output;      // what its body answered
  qint64 peakGrowthKiB = 0;  // its peak resident memory above what it started with
};

// Runs `body` in a child process that is killed after `seconds`, so that a hang fails a test
// instead of holding it up.
ChildOutcome RunWatchedChild(int seconds, const std::function<QByteArray()>& body);

// Runs `body` in a child process that can't write `folder` and its files: write permission is
// taken away from them, and a child of root also becomes the user "nobody", since root ignores
// permission bits. `tempRoot`, the temporary folder that holds `folder`, is opened for others to
// pass through. Write permission comes back afterwards.
QString RunWithoutWriteRights(const QString& tempRoot, const QString& folder, const std::function<QString()>& body);

// Gives `folder` and everything in it to the user that RunWithoutWriteRights runs its body as, so
// that body may write there (the user's own files); nothing when the tests don't run as root.
// False when something could not be given.
bool GiveToChildUser(const QString& folder);

}  // namespace pylondex::testing
