/*
 * Asks polkit's authority over D-Bus whether a caller may perform an action, and turns the answer
 * into an Authorization. The subject and result structs are marshalled as D-Bus structures, field
 * by field in the order of their signatures. RegisterTypes registers them with Qt's D-Bus type
 * system at the first construction, before any call uses them. Check sends an asynchronous
 * CheckAuthorization and hands the decision to `done` when the pending call finishes.
 */
#include "helper/polkit_authority.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMap>
#include <QVariantMap>

namespace pylondex::helper {

// polkit's subject (sa{sv}) and its answer (bba{ss}).
struct PolkitSubject {
  QString kind;
  QVariantMap details;
};

struct PolkitResult {
  bool authorized = false;
  bool challenge = false;
  QMap<QString, QString> details;
};

// The field order must match the signature sa{sv}; reordering the fields would send a structure
// polkit can't read.
QDBusArgument& operator<<(QDBusArgument& argument, const PolkitSubject& subject) {
  argument.beginStructure();
  argument << subject.kind << subject.details;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PolkitSubject& subject) {
  argument.beginStructure();
  argument >> subject.kind >> subject.details;
  argument.endStructure();
  return argument;
}

// Read and written in the order of bba{ss}: authorized, challenge, details.
QDBusArgument& operator<<(QDBusArgument& argument, const PolkitResult& result) {
  argument.beginStructure();
  argument << result.authorized << result.challenge << result.details;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PolkitResult& result) {
  argument.beginStructure();
  argument >> result.authorized >> result.challenge >> result.details;
  argument.endStructure();
  return argument;
}

}  // namespace pylondex::helper

// These declarations let QVariant::fromValue and QDBusPendingReply carry the two structs.
Q_DECLARE_METATYPE(pylondex::helper::PolkitSubject)
Q_DECLARE_METATYPE(pylondex::helper::PolkitResult)

namespace pylondex::helper {

namespace {

// The administrator may take a while to type the password.
constexpr int kInteractiveTimeoutMs = 9 * 60 * 1000;
// A question without interaction gets 25 seconds.
constexpr int kQuestionTimeoutMs = 25 * 1000;
constexpr uint kAllowUserInteraction = 1;

void RegisterTypes() {
  // A function-local static is initialised once, so later constructions skip the registration.
  static const bool registered = [] {
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<PolkitSubject>();
    qDBusRegisterMetaType<PolkitResult>();
    return true;
  }();
  (void)registered;
}

}  // namespace

PolkitAuthority::PolkitAuthority(QDBusConnection bus) : bus_(std::move(bus)) { RegisterTypes(); }

void PolkitAuthority::Check(const QString& actionId, const QString& callerBusName, bool interactive,
                            std::function<void(Authorization)> done) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.PolicyKit1"), QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
      QStringLiteral("org.freedesktop.PolicyKit1.Authority"), QStringLiteral("CheckAuthorization"));
  // The subject is the caller's bus name, so polkit judges the process behind that name rather
  // than the helper itself.
  const PolkitSubject subject{QStringLiteral("system-bus-name"), {{QStringLiteral("name"), callerBusName}}};
  // The arguments are the subject, the action id, an empty details map, the flags and an empty
  // cancellation id.
  call << QVariant::fromValue(subject) << actionId << QVariant::fromValue(QMap<QString, QString>())
       << (interactive ? kAllowUserInteraction : 0u) << QString();
  // The bus message also carries the interactive flag, alongside polkit's own flag above.
  call.setInteractiveAuthorizationAllowed(interactive);
  auto* watcher = new QDBusPendingCallWatcher(
      bus_.asyncCall(call, interactive ? kInteractiveTimeoutMs : kQuestionTimeoutMs));
  // The watcher is the lambda's context object, so the connection goes away with the watcher.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                     // deleteLater rather than delete, because the watcher is still emitting this
                     // signal.
                     finished->deleteLater();
                     const QDBusPendingReply<PolkitResult> reply = *finished;
                     // Any error, a timeout included, is a No.
                     if (reply.isError()) return done(Authorization::No);
                     const PolkitResult result = reply.value();
                     // For example, authorized false with challenge true gives Challenge; both
                     // false gives No.
                     done(result.authorized ? Authorization::Yes
                                            : result.challenge ? Authorization::Challenge : Authorization::No);
                   });
}

}  // namespace pylondex::helper
