// How soon a file's times answer for its later changes, by the file system it is on.
#include "platform/file_times.h"

#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>

#include <linux/magic.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

unsigned long long device_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<unsigned long long>(st.st_dev);
}

long long coarse_step_ns() {
  timespec step {};
  ::clock_getres(CLOCK_REALTIME_COARSE, &step);
  return static_cast<long long>(step.tv_sec) * 1'000'000'000 + step.tv_nsec;
}

// A local file system settles in more than one step of the kernel's clock (a change within the
// same step keeps the time) and well under two seconds.
TEST(TimesSettle, ALocalFileSystemSettlesInAFewClockSteps) {
  const std::string folder = std::filesystem::temp_directory_path().string();
  struct statfs about {};
  ASSERT_EQ(::statfs(folder.c_str(), &about), 0);
  const auto type = static_cast<unsigned long>(about.f_type);
  if (type != EXT4_SUPER_MAGIC && type != TMPFS_MAGIC && type != XFS_SUPER_MAGIC && type != BTRFS_SUPER_MAGIC &&
      type != OVERLAYFS_SUPER_MAGIC) {
    GTEST_SKIP() << "the temporary folder is on a file system of another kind";
  }
  const long long settle = platform::times_settle_ns(folder, device_of(folder));
  EXPECT_GT(settle, 2 * coarse_step_ns());
  EXPECT_LT(settle, platform::any_file_system_settle_ns);
  // Asked again, by another path on the same device, the answer is the same.
  EXPECT_EQ(platform::times_settle_ns(folder + "/.", device_of(folder)), settle);
}

// Where the kind of file system is not one known to stamp times from the kernel's clock, or
// cannot be told, the longest step of any file system is taken.
TEST(TimesSettle, OtherFileSystemsTakeTwoSeconds) {
  for (const char* path : {"/proc/self", "/sys", "/no/such/folder/here"}) {
    SCOPED_TRACE(path);
    struct stat st {};
    const unsigned long long device = ::stat(path, &st) == 0 ? static_cast<unsigned long long>(st.st_dev) : 987654321ULL;
    EXPECT_EQ(platform::times_settle_ns(path, device), platform::any_file_system_settle_ns);
  }
}

}  // namespace
