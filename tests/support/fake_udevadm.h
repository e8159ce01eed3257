#pragma once
// A stand-in for udevadm for the length of a test: PATH holds its folder alone, so a real udevadm
// is never run, and each call's arguments are noted, one line a call.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/scoped_environment.h"

namespace pylondex::testing {

class FakeUdevadm {
 public:
  // Recording answers 0, Failing answers 1, Absent leaves PATH without any udevadm.
  enum class Kind { Recording, Failing, Absent };
  explicit FakeUdevadm(Kind kind = Kind::Recording);
  FakeUdevadm(const FakeUdevadm&) = delete;
  FakeUdevadm& operator=(const FakeUdevadm&) = delete;

  // The arguments of each call so far, in order.
  QStringList Calls() const;

 private:
  QTemporaryDir dir_;
  ScopedEnvironment environment_;
};

}  // namespace pylondex::testing
