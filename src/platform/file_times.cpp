#include "file_times.h"

#include <sys/vfs.h>

#include <linux/magic.h>

#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

// File systems that take a change's time from the kernel's coarse clock and keep it whole.
bool keeps_kernel_clock_times(long type) {
  switch (static_cast<unsigned long>(type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 share it
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:  // the times of the file system beneath
      return true;
    default: return false;
  }
}

// A change is stamped with the coarse clock, which lags the wall clock by up to one of its
// steps: once three steps have passed since a time, every later stamp is later than it.
long long kernel_clock_settle_ns() {
  timespec step {};
  if (::clock_getres(CLOCK_REALTIME_COARSE, &step) != 0) return any_file_system_settle_ns;
  const long long step_ns = nanoseconds(step);
  if (step_ns <= 0 || step_ns * 3 >= any_file_system_settle_ns) return any_file_system_settle_ns;
  return step_ns * 3;
}

std::mutex known_lock;
std::vector<std::pair<unsigned long long, long long>> known;  // device, settle

}  // namespace

long long wall_clock_ns() {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

long long times_settle_ns(const std::string& path, unsigned long long device) {
  const std::lock_guard<std::mutex> guard(known_lock);
  for (const auto& [known_device, settle] : known) {
    if (known_device == device) return settle;
  }
  struct statfs about {};
  if (::statfs(path.c_str(), &about) != 0) return any_file_system_settle_ns;
  const long long settle = keeps_kernel_clock_times(about.f_type) ? kernel_clock_settle_ns() : any_file_system_settle_ns;
  known.emplace_back(device, settle);
  return settle;
}

}  // namespace platform
