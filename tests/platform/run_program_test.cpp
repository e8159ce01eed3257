#include "platform/run_program.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "tests/support/fake_udevadm.h"

namespace pylondex::platform {
namespace {

TEST(RunProgram, AnswersWhetherTheProgramEndedWithZero) {
  EXPECT_TRUE(RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")}, 5000));
  EXPECT_FALSE(RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}, 5000));
  EXPECT_FALSE(RunProgram(QStringLiteral("/no/such/program"), {}, 5000));
}

TEST(RunProgram, AProgramPastItsTimeIsKilled) {
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30")}, 200));
  EXPECT_LT(clock.elapsed(), 10000);
}

TEST(RunProgram, FindsProgramsOnPathOnly) {
  testing::FakeUdevadm udevadm;
  EXPECT_TRUE(FindProgramOnPath(QStringLiteral("udevadm")).endsWith(QStringLiteral("/udevadm")));
  EXPECT_TRUE(FindProgramOnPath(QStringLiteral("sh")).isEmpty());  // PATH holds the stand-in's folder alone
}

}  // namespace
}  // namespace pylondex::platform
