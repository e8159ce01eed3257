#pragma once
// The changes to the machine that only an administrator may make: the protection password, the two
// data-protection locks, the computer's vaccination, the machine's part of the system repair and the
// machine's start-up values. The window runs as the desktop user and asks for them; the privileged
// helper makes them once polkit has said yes. Every answer comes on the thread of the `context`
// object given with the question, and never once that object is gone: the helper's later, from
// the event loop; in-process changes (tests) before the call returns.
#include <QObject>
#include <QString>

#include <functional>

namespace pylondex {

// The kinds of change, each with a polkit action of its own.
enum class ProtectedChange { Password, AccessControl, DriveLock, ComputerVaccination, SystemRepair, StartupEntry };

enum class ChangeOutcome {
  Done,
  Refused,             // the administrator's permission was refused or not given: nothing changed
  WrongPassword,       // the protection password given is not the one set, or none is set
  UsbStorageAttached,  // USB storage is attached: the locks change nothing meanwhile
  InvalidArgument,     // the request is not one that can be made (a password too long, no Run key)
  Failed,              // a write failed; what was written before it stays
  Unavailable,         // the helper that makes the changes can't be reached
};

class ProtectedChanges {
 public:
  using Answer = std::function<void(ChangeOutcome)>;
  virtual ~ProtectedChanges() = default;

  // Done with `set` telling whether a protection password is set, or Unavailable.
  virtual void AskPasswordSet(QObject* context, std::function<void(ChangeOutcome, bool set)> answer) = 0;
  // Done when `typed` is the password set; WrongPassword otherwise (also when none is set).
  virtual void VerifyPassword(const QString& typed, QObject* context, Answer answer) = 0;
  // Whether the change would be allowed, without asking anybody anything now: Done also where the
  // administrator's password will be asked for when the change is made.
  virtual void MayChange(ProtectedChange change, QObject* context, Answer answer) = 0;

  // Sets the password; `oldPassword` must be the one set, when one is.
  virtual void SetPassword(const QString& oldPassword, const QString& newPassword, QObject* context, Answer answer) = 0;
  // The locks need the protection password and no USB storage attached.
  virtual void SetAccessControl(bool lock, const QString& password, QObject* context, Answer answer) = 0;
  virtual void SetDriveLock(bool lock, const QString& password, QObject* context, Answer answer) = 0;
  // Vaccinates the computer (auto-run off for every user), or takes the vaccination away.
  virtual void SetComputerVaccination(bool vaccinate, QObject* context, Answer answer) = 0;
  // The machine's part of the system repair; Failed when its first key can't be opened.
  virtual void RepairMachine(QObject* context, Answer answer) = 0;
  // Deletes a value of one of the machine's Run keys.
  virtual void DisableMachineStartupValue(const QString& keyPath, const QString& valueName, QObject* context,
                                          Answer answer) = 0;
};

}  // namespace pylondex
