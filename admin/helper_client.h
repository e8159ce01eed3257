#pragma once
// The window's way to the privileged helper: each protected change is a call on the D-Bus system
// bus, answered when the helper is done, which may be after the desktop's authentication agent has
// asked for the administrator's password. The window never waits for it.
#include <QDBusConnection>

#include <optional>

#include "protect/protected_changes.h"

namespace pylondex {

class HelperClient : public ProtectedChanges {
 public:
  // The system bus, reached at the first call: a start that asks nothing of the helper never waits
  // for the bus.
  HelperClient() = default;
  // Another bus (tests).
  explicit HelperClient(QDBusConnection bus);

  void AskPasswordSet(QObject* context, std::function<void(ChangeOutcome, bool set)> answer) override;
  void VerifyPassword(const QString& typed, QObject* context, Answer answer) override;
  void MayChange(ProtectedChange change, QObject* context, Answer answer) override;
  void SetPassword(const QString& oldPassword, const QString& newPassword, QObject* context, Answer answer) override;
  void SetAccessControl(bool lock, const QString& password, QObject* context, Answer answer) override;
  void SetDriveLock(bool lock, const QString& password, QObject* context, Answer answer) override;
  void SetComputerVaccination(bool vaccinate, QObject* context, Answer answer) override;
  void RepairMachine(QObject* context, Answer answer) override;
  void DisableMachineStartupValue(const QString& keyPath, const QString& valueName, QObject* context,
                                  Answer answer) override;

 private:
  void Call(const QString& method, const QVariantList& arguments, int timeoutMs, QObject* context, Answer answer);
  QDBusConnection& Bus();

  std::optional<QDBusConnection> bus_;
};

}  // namespace pylondex
