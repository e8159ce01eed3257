#pragma once
// The protected changes made in the window's own process, for test builds that run the program
// without a system bus: "administrative rights" then means that this process can write the
// machine hive, as the helper can. Each change is made, and answered, before the call returns.
#include "protect/protected_changes.h"

namespace pylondex {

class LocalChanges : public ProtectedChanges {
 public:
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
};

}  // namespace pylondex
