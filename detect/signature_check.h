#pragma once
// Known malware: files the program has already opened without leaving their drive, handed to
// ClamAV's daemon by descriptor. A detection is a threat named by its signature.
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>

#include "platform/files/clamd_client.h"

namespace pylondex {

// Larger files are not handed over: clamd's own default stops at 100 MB, and a stick's disk image
// must not hold up a scan.
constexpr qint64 kMaxSignatureBytes = 64 * 1024 * 1024;

// Each wait for clamd (to connect, to take a file, to answer) is bounded by this.
constexpr std::chrono::milliseconds kSignatureTimeout{10000};

enum class SignatureState {
  On,
  Off,       // no clamd: nothing named, or nothing listening
  TimedOut,  // clamd stopped answering in time
  NotClamd,  // the socket answered, but not as clamd
  Lost,      // clamd went away in the middle
};

class SignatureCheck {
 public:
  using OnFound = std::function<void(const QString& path, const QString& signature)>;

  explicit SignatureCheck(OnFound onFound, std::chrono::milliseconds timeout = kSignatureTimeout,
                          QString socketPath = platform::ClamdSocketPath());
  ~SignatureCheck();
  SignatureCheck(const SignatureCheck&) = delete;
  SignatureCheck& operator=(const SignatureCheck&) = delete;

  // Connects to clamd; Off when it isn't there.
  SignatureState Start();
  bool IsOn() const { return state_ == SignatureState::On; }
  SignatureState State() const { return state_; }

  // Hands over the file open as `fd`, known to the user as `path`. Detections reach `onFound`
  // during this call or a later one (on the caller's thread). Nothing once clamd has failed.
  void Check(int fd, const QString& path);
  // Waits for every answer; the state after.
  SignatureState Finish();
  // Files handed over that clamd never answered about, because it failed first.
  qsizetype Unchecked() const { return unchecked_; }

 private:
  void NoteFailure();

  OnFound onFound_;
  std::unique_ptr<platform::ClamdSession> session_;
  SignatureState state_ = SignatureState::Off;
  std::unordered_map<quint64, QString> paths_;  // the files waiting for an answer, by tag
  quint64 nextTag_ = 0;
  qsizetype unchecked_ = 0;
};

// Whether clamd answers now, within `timeout`: what the home page tells the user.
bool SignatureChecksAvailable(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

}  // namespace pylondex
