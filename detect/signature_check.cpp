/*
 * Wraps a clamd session: each checked file gets a tag, and each answer is matched back to the
 * file's path by that tag. A failure of the session moves the state off On and counts every file
 * still waiting as unchecked.
 */
#include "detect/signature_check.h"

#include "platform/log.h"

namespace pylondex {

namespace {

SignatureState StateOf(platform::ClamdFailure failure) {
  switch (failure) {
    case platform::ClamdFailure::None:
      return SignatureState::On;
    case platform::ClamdFailure::NoClamd:
      return SignatureState::Off;
    case platform::ClamdFailure::TimedOut:
      return SignatureState::TimedOut;
    case platform::ClamdFailure::NotClamd:
      return SignatureState::NotClamd;
    case platform::ClamdFailure::Lost:
      // Lost, and any value that no case names, maps to Lost.
      break;
  }
  return SignatureState::Lost;
}

}  // namespace

SignatureCheck::SignatureCheck(OnFound onFound, std::chrono::milliseconds timeout, QString socketPath)
    : onFound_(std::move(onFound)) {
  session_ = std::make_unique<platform::ClamdSession>(
      std::move(socketPath), timeout, [this](quint64 tag, const platform::ClamdAnswer& answer) {
        const auto found = paths_.find(tag);
        // An unknown tag is ignored, such as an answer that arrives after NoteFailure cleared the
        // waiting files.
        if (found == paths_.end()) return;
        // The path is moved out before the entry is erased, since erasing destroys it.
        const QString path = std::move(found->second);
        paths_.erase(found);
        if (answer.verdict == platform::ClamdAnswer::Verdict::Found) {
          onFound_(path, answer.text);
        } else if (answer.verdict == platform::ClamdAnswer::Verdict::Error) {
          ++unchecked_;
          qCInfo(lcBackground) << "clamd could not check" << path << ":" << answer.text;
        }
      });
}

SignatureCheck::~SignatureCheck() = default;

SignatureState SignatureCheck::Start() {
  if (session_->Open()) {
    state_ = SignatureState::On;
  } else {
    state_ = StateOf(session_->Failure());
    // Off, meaning no clamd, is not logged; the other failures are.
    if (state_ != SignatureState::Off) qCInfo(lcBackground) << "Signature checks unavailable:" << int(state_);
  }
  return state_;
}

void SignatureCheck::NoteFailure() {
  state_ = StateOf(session_->Failure());
  unchecked_ += static_cast<qsizetype>(paths_.size());
  paths_.clear();
  qCInfo(lcBackground) << "Signature checks stopped:" << int(state_) << "files left unchecked:" << unchecked_;
}

void SignatureCheck::Check(int fd, const QString& path) {
  if (state_ != SignatureState::On) return;
  const quint64 tag = nextTag_++;
  // The tag is recorded before Submit, because an answer can reach the callback during that call.
  paths_.emplace(tag, path);
  if (!session_->Submit(fd, tag)) NoteFailure();
}

SignatureState SignatureCheck::Finish() {
  if (state_ == SignatureState::On && !session_->Finish()) NoteFailure();
  return state_;
}

bool SignatureChecksAvailable(std::chrono::milliseconds timeout) {
  // A throwaway session whose callback ignores every answer; only whether it opens matters.
  platform::ClamdSession probe(platform::ClamdSocketPath(), timeout, [](quint64, const platform::ClamdAnswer&) {});
  return probe.Open();
}

}  // namespace pylondex
