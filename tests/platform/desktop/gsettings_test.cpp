// The desktop's settings through the gsettings tool, stored in a key file of a temporary home.
#include "platform/desktop/gsettings.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_home.h"

namespace pylondex::platform {
namespace {

const QString kSchema = QStringLiteral("org.gnome.desktop.media-handling");
const QString kKey = QStringLiteral("autorun-never");

class DesktopSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_.Set("GSETTINGS_BACKEND", QStringLiteral("keyfile"));
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty() || !ReadDesktopSetting(kSchema, kKey))
      GTEST_SKIP() << "gsettings or the GNOME schema is not installed";
  }

  testing::TempHome home_;
  testing::ScopedEnvironment environment_;
};

TEST_F(DesktopSettingTest, WrittenAndReadBack) {
  EXPECT_EQ(ReadDesktopSetting(kSchema, kKey), QStringLiteral("false"));
  EXPECT_TRUE(WriteDesktopSetting(kSchema, kKey, QStringLiteral("true")));
  EXPECT_EQ(ReadDesktopSetting(kSchema, kKey), QStringLiteral("true"));
}

TEST_F(DesktopSettingTest, WhatCanNotBeWrittenFails) {
  EXPECT_FALSE(ReadDesktopSetting(QStringLiteral("org.morvelhaven.no-such-schema"), kKey));
  EXPECT_FALSE(ReadDesktopSetting(kSchema, QStringLiteral("no-such-key")));
  EXPECT_FALSE(WriteDesktopSetting(kSchema, kKey, QStringLiteral("not-a-boolean")));
  // A store that takes the write and forgets it when the tool ends: the tool answers success.
  environment_.Set("GSETTINGS_BACKEND", QStringLiteral("memory"));
  EXPECT_FALSE(WriteDesktopSetting(kSchema, kKey, QStringLiteral("true")));
  // No tool on PATH.
  const QTemporaryDir empty;
  environment_.Set("PATH", empty.path());
  EXPECT_FALSE(ReadDesktopSetting(kSchema, kKey));
  EXPECT_FALSE(WriteDesktopSetting(kSchema, kKey, QStringLiteral("true")));
}

}  // namespace
}  // namespace pylondex::platform
