#pragma once
// Who decides whether a caller may make a change: polkit's authority on the system bus, asked about
// the caller's own bus name, so that polkit judges the process that is really on the other end.
#include <QDBusConnection>
#include <QString>

#include <functional>

namespace pylondex::helper {

enum class Authorization {
  Yes,
  Challenge,  // polkit would say yes once the administrator's password is given
  No,
};

class Authority {
 public:
  virtual ~Authority() = default;
  // `interactive` lets the desktop's agent ask for a password now; `done` runs on the helper's
  // thread with the decision. Any failure to ask is a No.
  virtual void Check(const QString& actionId, const QString& callerBusName, bool interactive,
                     std::function<void(Authorization)> done) = 0;
};

class PolkitAuthority : public Authority {
 public:
  explicit PolkitAuthority(QDBusConnection bus);
  void Check(const QString& actionId, const QString& callerBusName, bool interactive,
             std::function<void(Authorization)> done) override;

 private:
  QDBusConnection bus_;
};

}  // namespace pylondex::helper
