#include "app/single_instance.h"

#include <algorithm>
#include <chrono>

namespace pylondex {

namespace {
constexpr std::chrono::milliseconds kSendTimeout{1000};
// "raise", then a space and the startup id when there is one, then a line end.
const QByteArray kRaise = QByteArrayLiteral("raise");
// A request is one line; anything longer is no request of ours.
constexpr qsizetype kMaxLine = 16 + SingleInstance::kMaxTokenLength;

bool IsToken(const QByteArray& token) {
  if (token.isEmpty() || token.size() > SingleInstance::kMaxTokenLength) return false;
  return std::all_of(token.begin(), token.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}
}  // namespace

SingleInstance::SingleInstance(const QString& applicationName, const QString& folder, QObject* parent)
    : QObject(parent),
      lockPath_(folder + applicationName + QStringLiteral(".instance")),
      socketPath_(folder + applicationName + QStringLiteral(".socket")),
      listener_(kMaxLine) {
  connect(&listener_, &platform::LocalLineListener::LineReceived, this, &SingleInstance::OnRequest);
}

SingleInstance::Claimed SingleInstance::Claim(const QString& activationToken) {
  const platform::FileLock::Result locked = lock_.TryLock(lockPath_, platform::FileLock::Kind::Exclusive);
  if (locked == platform::FileLock::Result::Failed) return Claimed::Unguarded;
  if (locked == platform::FileLock::Result::Locked) {
    // Whoever held the lock before is gone; a socket it left behind is stale and is replaced.
    // Failing to listen leaves this instance running, only unreachable for later starts.
    listener_.Listen(socketPath_);
    return Claimed::Alone;
  }
  QByteArray request = kRaise;
  const QByteArray token = activationToken.toUtf8();
  if (IsToken(token)) request += ' ' + token;
  platform::SendToLocalSocket(socketPath_, request + '\n', kSendTimeout);
  return Claimed::AnotherRuns;
}

void SingleInstance::OnRequest(const QByteArray& line) {
  if (line == kRaise) {
    emit RaiseRequested(QString());
  } else if (line.startsWith(kRaise + ' ')) {
    const QByteArray token = line.mid(kRaise.size() + 1);
    emit RaiseRequested(IsToken(token) ? QString::fromLatin1(token) : QString());
  }
}

}  // namespace pylondex
