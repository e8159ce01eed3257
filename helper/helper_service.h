#pragma once
// The privileged helper's object on the system bus. Every change is asked of polkit first, on the
// caller's own bus name, with the desktop's agent allowed to ask for the administrator's password;
// only a yes runs it. Answers that tell a wrong password wait as PasswordDelay says. Replies are
// sent when ready, so one caller who is typing a password never holds up another.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QTimer>

#include <functional>

#include "admin/helper_names.h"
#include "helper/password_delay.h"
#include "helper/polkit_authority.h"

namespace pylondex::helper {

class HelperService : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.morvelhavenlab.Pylondex.Helper1")

 public:
  // `idleMs` > 0: the helper ends (signal idle) after that long with no call pending.
  HelperService(QDBusConnection bus, Authority& authority, int idleMs = 0, QObject* parent = nullptr);

 signals:
  void idle();

 public slots:
  bool PasswordIsSet();
  QString VerifyPassword(const QString& password);
  QString MayChange(const QString& kind);
  QString SetPassword(const QString& oldPassword, const QString& newPassword);
  QString SetAccessControl(bool lock, const QString& password);
  QString SetDriveLock(bool lock, const QString& password);
  QString SetComputerVaccination(bool vaccinate);
  QString RepairMachine();
  QString DisableMachineStartupValue(const QString& keyPath, const QString& valueName);

 private:
  // Asks polkit about `change` for the current call's sender, then replies with what `run` gives.
  QString Authorized(ProtectedChange change, std::function<ChangeOutcome()> run);
  // Replies to `call` now, or after the delay a wrong password earns.
  void Reply(const QDBusMessage& call, ChangeOutcome outcome, bool passwordChecked);
  uint CallerUid(const QDBusMessage& call) const;
  void Begin();
  void End();

  QDBusConnection bus_;
  Authority& authority_;
  PasswordDelay delay_;
  QTimer idleTimer_;
  int pending_ = 0;
};

}  // namespace pylondex::helper
