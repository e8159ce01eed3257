#include "admin/helper_client.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "admin/helper_names.h"

namespace pylondex {

namespace {

// A change may wait for the administrator to type a password; a question is answered at once, or
// after the helper's delay for wrong passwords.
constexpr int kChangeTimeoutMs = 10 * 60 * 1000;
constexpr int kQuestionTimeoutMs = 60 * 1000;

QDBusMessage MethodCall(const QString& method, const QVariantList& arguments) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(helper::kBusName, helper::kObjectPath, helper::kInterface, method);
  message.setArguments(arguments);
  // The helper is started by the bus when it is not running; an agent may ask for a password.
  message.setInteractiveAuthorizationAllowed(true);
  return message;
}

// The bus's own refusals (no helper installed, not allowed to call it) say the helper can't be
// reached; a call that got no answer in time may still have changed something.
ChangeOutcome OutcomeOfError(const QDBusError& error) {
  return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ? ChangeOutcome::Failed
                                                                                     : ChangeOutcome::Unavailable;
}

// Runs `onReply` with the finished call, in `context`'s thread, unless `context` is gone by then.
void WhenAnswered(const QDBusPendingCall& call, QObject* context,
                  std::function<void(QDBusPendingCallWatcher&)> onReply) {
  auto* watcher = new QDBusPendingCallWatcher(call, context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [onReply = std::move(onReply)](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     onReply(*finished);
                   });
}

}  // namespace

HelperClient::HelperClient(QDBusConnection bus) : bus_(std::move(bus)) {}

QDBusConnection& HelperClient::Bus() {
  if (!bus_) bus_.emplace(QDBusConnection::systemBus());
  return *bus_;
}

void HelperClient::Call(const QString& method, const QVariantList& arguments, int timeoutMs, QObject* context,
                        Answer answer) {
  WhenAnswered(Bus().asyncCall(MethodCall(method, arguments), timeoutMs), context,
               [answer = std::move(answer)](QDBusPendingCallWatcher& call) {
                 const QDBusPendingReply<QString> reply = call;
                 answer(reply.isError() ? OutcomeOfError(reply.error()) : helper::OutcomeFromWord(reply.value()));
               });
}

void HelperClient::AskPasswordSet(QObject* context, std::function<void(ChangeOutcome, bool set)> answer) {
  WhenAnswered(Bus().asyncCall(MethodCall(QStringLiteral("PasswordIsSet"), {}), kQuestionTimeoutMs), context,
               [answer = std::move(answer)](QDBusPendingCallWatcher& call) {
                 const QDBusPendingReply<bool> reply = call;
                 if (reply.isError()) answer(OutcomeOfError(reply.error()), false);
                 else answer(ChangeOutcome::Done, reply.value());
               });
}

void HelperClient::VerifyPassword(const QString& typed, QObject* context, Answer answer) {
  Call(QStringLiteral("VerifyPassword"), {typed}, kQuestionTimeoutMs, context, std::move(answer));
}

void HelperClient::MayChange(ProtectedChange change, QObject* context, Answer answer) {
  Call(QStringLiteral("MayChange"), {helper::ChangeWord(change)}, kQuestionTimeoutMs, context, std::move(answer));
}

void HelperClient::SetPassword(const QString& oldPassword, const QString& newPassword, QObject* context,
                               Answer answer) {
  Call(QStringLiteral("SetPassword"), {oldPassword, newPassword}, kChangeTimeoutMs, context, std::move(answer));
}

void HelperClient::SetAccessControl(bool lock, const QString& password, QObject* context, Answer answer) {
  Call(QStringLiteral("SetAccessControl"), {lock, password}, kChangeTimeoutMs, context, std::move(answer));
}

void HelperClient::SetDriveLock(bool lock, const QString& password, QObject* context, Answer answer) {
  Call(QStringLiteral("SetDriveLock"), {lock, password}, kChangeTimeoutMs, context, std::move(answer));
}

void HelperClient::SetComputerVaccination(bool vaccinate, QObject* context, Answer answer) {
  Call(QStringLiteral("SetComputerVaccination"), {vaccinate}, kChangeTimeoutMs, context, std::move(answer));
}

void HelperClient::RepairMachine(QObject* context, Answer answer) {
  Call(QStringLiteral("RepairMachine"), {}, kChangeTimeoutMs, context, std::move(answer));
}

void HelperClient::DisableMachineStartupValue(const QString& keyPath, const QString& valueName, QObject* context,
                                              Answer answer) {
  Call(QStringLiteral("DisableMachineStartupValue"), {keyPath, valueName}, kChangeTimeoutMs, context,
       std::move(answer));
}

}  // namespace pylondex
