/*
 * Runs every protected change synchronously inside the calling process by calling the matching
 * machine function and handing its outcome to the answer before returning. The two password
 * questions, whether one is set and whether a typed one matches, run without any rights check.
 * Every other method goes through Change, which probes for administrative rights first and answers
 * Refused without touching anything when they are missing.
 */
#include "admin/local_changes.h"

#include "admin/machine_changes.h"
#include "protect/passwords.h"

namespace pylondex {

namespace {

// Made and answered at once, on the caller's thread.
void AnswerNow(QObject* context, const std::function<void()>& job) {
  // A null context drops the answer only; by then any change has already been made, since the
  // outcome is computed before this is called.
  if (context) job();
}

// A change runs only where this process could write the machine hive.
void Change(QObject* context, ProtectedChanges::Answer answer, const std::function<ChangeOutcome()>& change) {
  // Rights are probed on every call rather than once, so rights lost between two calls are
  // noticed.
  const ChangeOutcome outcome = ProbeAdminRights() ? change() : ChangeOutcome::Refused;
  AnswerNow(context, [answer = std::move(answer), outcome] { answer(outcome); });
}

}  // namespace

void LocalChanges::AskPasswordSet(QObject* context, std::function<void(ChangeOutcome, bool set)> answer) {
  const bool set = machine::PasswordSet();
  AnswerNow(context, [answer = std::move(answer), set] { answer(ChangeOutcome::Done, set); });
}

void LocalChanges::VerifyPassword(const QString& typed, QObject* context, Answer answer) {
  const ChangeOutcome outcome = machine::VerifyPassword(typed);
  AnswerNow(context, [answer = std::move(answer), outcome] { answer(outcome); });
}

void LocalChanges::MayChange(ProtectedChange, QObject* context, Answer answer) {
  // MayChange asks only about rights: with them every kind of change is allowed, so the kind is
  // ignored.
  Change(context, std::move(answer), [] { return ChangeOutcome::Done; });
}

void LocalChanges::SetPassword(const QString& oldPassword, const QString& newPassword, QObject* context,
                               Answer answer) {
  // Capturing by reference holds because Change runs the lambda before it returns, while the
  // arguments are still alive.
  Change(context, std::move(answer), [&] { return machine::SetPassword(oldPassword, newPassword); });
}

void LocalChanges::SetAccessControl(bool lock, const QString& password, QObject* context, Answer answer) {
  Change(context, std::move(answer), [&] { return machine::SetAccessControl(lock, password); });
}

void LocalChanges::SetDriveLock(bool lock, const QString& password, QObject* context, Answer answer) {
  Change(context, std::move(answer), [&] { return machine::SetDriveLock(lock, password); });
}

void LocalChanges::SetComputerVaccination(bool vaccinate, QObject* context, Answer answer) {
  Change(context, std::move(answer), [&] { return machine::SetComputerVaccination(vaccinate); });
}

void LocalChanges::RepairMachine(QObject* context, Answer answer) {
  Change(context, std::move(answer), [] { return machine::RepairMachine(); });
}

void LocalChanges::DisableMachineStartupValue(const QString& keyPath, const QString& valueName, QObject* context,
                                              Answer answer) {
  Change(context, std::move(answer), [&] { return machine::DisableStartupValue(keyPath, valueName); });
}

}  // namespace pylondex
