// Linux file descriptors: owning one, and writing to one.
#pragma once

#include <string_view>

namespace platform {

// A descriptor that is closed when its owner goes; a negative one owns nothing. Moving it
// hands the descriptor on, so that owners can be kept in a vector.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  ~OwnedDescriptor();
  OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept;
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  int get() const { return fd_; }

  // Closes it now, for an owner that must know: 0, or the errno of a close that failed (some
  // file systems tell of a write that did not reach the disk only here). A close that a signal
  // interrupted counts as done, as Linux has closed the descriptor by then.
  int close();

 private:
  int fd_ = -1;
};

// Writes all of the bytes, as they are, going on after a signal; stops at the first failure,
// which the writer has nobody to tell. Async-signal-safe: a signal handler may use it.
void write_all(int fd, std::string_view bytes);

// The same for a writer that must know: 0 when every byte went, else the failure's errno (a
// write of nothing at all counts as a full disk, ENOSPC).
int write_all_checked(int fd, std::string_view bytes);

}  // namespace platform
