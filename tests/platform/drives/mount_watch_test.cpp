#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/drives/drive_table.h"
#include "platform/drives/mount_watch.h"
#include "tests/support/fixture_drive.h"

namespace pylondex::platform {
namespace {

// The unit masks the watch reported, in order.
class Reports {
 public:
  void Add(quint32 mask) {
    std::lock_guard lock(mutex_);
    masks_.push_back(mask);
    changed_.notify_all();
  }
  std::vector<quint32> WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return masks_.size() >= count; });
    return masks_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<quint32> masks_;
};

constexpr quint32 kD = 1u << 3;

TEST(MountWatch, ReportsTheLettersOfNewVolumesOnly) {
  testing::FixtureSystem system;
  system.AddVolume(QStringLiteral("BEFORE"));  // present before the watch: C, never an arrival
  Reports reports;
  MountWatch watch(system.Drives(), [&](quint32 mask) { reports.Add(mask); });
  ASSERT_TRUE(watch.Start());

  const QString stick = system.AddVolume(QStringLiteral("STICK"));
  EXPECT_EQ(reports.WaitFor(1), std::vector<quint32>{kD});
  EXPECT_EQ(system.Drives().RootOf(QLatin1Char('D')), stick);

  // Pulling the stick reports nothing; the next stick takes the freed letter and is reported.
  system.RemoveVolume(stick);
  system.AddVolume(QStringLiteral("NEXT"));
  const std::vector<quint32> all = reports.WaitFor(2);
  watch.Stop();
  EXPECT_EQ(all, (std::vector<quint32>{kD, kD}));
}

TEST(MountWatch, StopsPromptlyAndCanBeStoppedTwice) {
  testing::FixtureSystem system;
  MountWatch watch(system.Drives(), [](quint32) {});
  ASSERT_TRUE(watch.Start());
  watch.Stop();
  watch.Stop();
}

}  // namespace
}  // namespace pylondex::platform
