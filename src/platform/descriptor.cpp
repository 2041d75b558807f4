/*
 * Closes an owned descriptor at most once, and keeps writing through partial writes and signals
 * until all bytes are out or a write fails.
 */
#include "descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

OwnedDescriptor::~OwnedDescriptor() { close(); }

OwnedDescriptor& OwnedDescriptor::operator=(OwnedDescriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int OwnedDescriptor::close() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  // Cleared before the call, so a failed close is not repeated on a number that may since belong
  // to another file.
  fd_ = -1;
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

void write_all(int fd, std::string_view bytes) { static_cast<void>(write_all_checked(fd, bytes)); }

int write_all_checked(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace platform
