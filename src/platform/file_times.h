// What a file's times tell about its later changes.
#pragma once

#include <time.h>

#include <string>

namespace platform {

// A time of the kernel's, as nanoseconds.
inline long long nanoseconds(const timespec& time) {
  return static_cast<long long>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The wall clock, which file times are stamped from.
long long wall_clock_ns();

// Two seconds: longer than any file system's step between two modification times (FAT's is
// two seconds) and than the lag of the kernel's file clock behind the wall clock.
inline constexpr long long any_file_system_settle_ns = 2'000'000'000;

// How long after a file's last change (or a folder's) its times answer for every later change:
// a change made once that much time has passed gets a later time. On the local disk and memory
// file systems, which keep times to the nanosecond from the kernel's clock, that clock's step
// decides it (a few milliseconds); elsewhere any_file_system_settle_ns. The file system is
// asked once per device; the path is any file or folder on it.
long long times_settle_ns(const std::string& path, unsigned long long device);

}  // namespace platform
