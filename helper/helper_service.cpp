/*
 * Serves the helper's bus methods with delayed replies. Each protected call is counted as pending
 * by Begin, asks the Authority about the caller's own bus name, and replies later through Reply,
 * which sends the answer and then calls End. For password-taking changes and VerifyPassword, Reply
 * asks PasswordDelay how long to hold the answer, keyed by the caller's uid. The idle timer is
 * stopped while any call is pending and restarts when the last one ends.
 */
#include "helper/helper_service.h"

#include <QDBusConnectionInterface>

#include "admin/machine_changes.h"

namespace pylondex::helper {

namespace {

// The outcomes that come from checking a protection password.
bool TellsOfPassword(ChangeOutcome outcome) { return outcome == ChangeOutcome::WrongPassword; }

}  // namespace

HelperService::HelperService(QDBusConnection bus, Authority& authority, int idleMs, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), authority_(authority) {
  // With idleMs of 0 or less the timer keeps interval 0 and is never started, and End checks that
  // interval, so idle is never emitted.
  if (idleMs > 0) {
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(idleMs);
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
      // Begin stops the timer, so this check only guards a timeout that still arrives while a call
      // is pending.
      if (pending_ == 0) emit idle();
    });
    idleTimer_.start();
  }
}

void HelperService::Begin() {
  ++pending_;
  idleTimer_.stop();
}

void HelperService::End() {
  // The timer restarts only when the last pending call ends, so the idle time counts from the last
  // reply sent.
  if (--pending_ == 0 && idleTimer_.interval() > 0) idleTimer_.start();
}

uint HelperService::CallerUid(const QDBusMessage& call) const {
  const QDBusReply<uint> uid = bus_.interface()->serviceUid(call.service());
  // A caller the bus can't name shares one count with every other such caller.
  return uid.isValid() ? uid.value() : static_cast<uint>(-1);
}

void HelperService::Reply(const QDBusMessage& call, ChangeOutcome outcome, bool passwordChecked) {
  // The reply is built now from the call but sent later by the timer's lambda; End runs only after
  // the send, so the helper can't go idle with a reply still unsent.
  const QDBusMessage reply = call.createReply(OutcomeWord(outcome));
  // Only WrongPassword counts as a failure. Any other outcome, Done or Refused for example, is
  // passed as right and clears the caller's record of failures.
  const auto wait = passwordChecked ? delay_.Answered(CallerUid(call), !TellsOfPassword(outcome))
                                    : std::chrono::milliseconds(0);
  // A precise timer: a coarse one may answer a wrong password up to a twentieth early.
  QTimer::singleShot(wait, Qt::PreciseTimer, this, [this, reply] {
    bus_.send(reply);
    End();
  });
}

bool HelperService::PasswordIsSet() { return machine::PasswordSet(); }

QString HelperService::VerifyPassword(const QString& password) {
  Begin();
  // With a delayed reply the empty string returned here is not sent; the real answer goes out from
  // Reply.
  setDelayedReply(true);
  Reply(message(), machine::VerifyPassword(password), true);
  return {};
}

QString HelperService::MayChange(const QString& kind) {
  ProtectedChange change{};
  // An unknown kind is answered at once, before Begin, so it leaves the pending count alone.
  if (!ChangeFromWord(kind, change)) return OutcomeWord(ChangeOutcome::InvalidArgument);
  Begin();
  setDelayedReply(true);
  const QDBusMessage call = message();
  // The question is asked without letting an agent prompt. Any decision but No, Challenge
  // included, answers Done.
  authority_.Check(PolkitAction(change), call.service(), false, [this, call](Authorization decision) {
    Reply(call, decision == Authorization::No ? ChangeOutcome::Refused : ChangeOutcome::Done, false);
  });
  return {};
}

QString HelperService::Authorized(ProtectedChange change, std::function<ChangeOutcome()> run) {
  Begin();
  setDelayedReply(true);
  const QDBusMessage call = message();
  authority_.Check(PolkitAction(change), call.service(), true,
                   [this, call, change, run = std::move(run)](Authorization decision) {
                     // Here the agent was already allowed to ask for a password, so a Challenge
                     // counts as a refusal too.
                     if (decision != Authorization::Yes) return Reply(call, ChangeOutcome::Refused, false);
                     // These three changes take a protection password, so only their outcomes pass
                     // through the delay.
                     const bool passwordChecked = change == ProtectedChange::Password ||
                                                  change == ProtectedChange::AccessControl ||
                                                  change == ProtectedChange::DriveLock;
                     Reply(call, run(), passwordChecked);
                   });
  return {};
}

QString HelperService::SetPassword(const QString& oldPassword, const QString& newPassword) {
  // The lambda captures the arguments by value because it runs after this slot has returned.
  return Authorized(ProtectedChange::Password, [=] { return machine::SetPassword(oldPassword, newPassword); });
}

QString HelperService::SetAccessControl(bool lock, const QString& password) {
  return Authorized(ProtectedChange::AccessControl, [=] { return machine::SetAccessControl(lock, password); });
}

QString HelperService::SetDriveLock(bool lock, const QString& password) {
  return Authorized(ProtectedChange::DriveLock, [=] { return machine::SetDriveLock(lock, password); });
}

QString HelperService::SetComputerVaccination(bool vaccinate) {
  return Authorized(ProtectedChange::ComputerVaccination, [=] { return machine::SetComputerVaccination(vaccinate); });
}

QString HelperService::RepairMachine() {
  return Authorized(ProtectedChange::SystemRepair, [] { return machine::RepairMachine(); });
}

QString HelperService::DisableMachineStartupValue(const QString& keyPath, const QString& valueName) {
  return Authorized(ProtectedChange::StartupEntry,
                    [=] { return machine::DisableStartupValue(keyPath, valueName); });
}

}  // namespace pylondex::helper
