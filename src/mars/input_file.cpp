// The one way the simulator reads a file it is given: warriors and options files alike.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mars.h"

namespace quorvane::mars {
namespace {

std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

[[noreturn]] void refuse(const std::string& fileName, const std::string& why) {
  throw InputFileError(fileName + ": error: " + why + "\n");
}

[[noreturn]] void too_long(const std::string& fileName) {
  refuse(fileName, "longer than " + std::to_string(kMaxInputFileBytes) + " bytes; not read");
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// All that the descriptor gives, read into room for first bytes that grows as needed; one
// byte beyond the limit tells that there is more.
std::string readToLimit(int fd, std::size_t first, const std::string& name) {
  std::string text(std::min(first, kMaxInputFileBytes + 1), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      if (text.size() > kMaxInputFileBytes) too_long(name);
      text.resize(std::min(text.size() * 2, kMaxInputFileBytes + 1));
    }
    const ssize_t n = ::read(fd, text.data() + filled, text.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) refuse(name, "cannot read the file (" + std::string(std::strerror(errno)) + ")");
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  text.resize(filled);
  return text;
}

}  // namespace

std::string readInputFile(const std::string& fileName) {
  // The type is looked at before anything is opened: opening a pipe waits for a writer, and
  // opening a device can do something of its own.
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) refuse(fileName, "cannot open the file (" + std::string(std::strerror(errno)) + ")");
  if (!S_ISREG(st.st_mode)) refuse(fileName, kind_of(st.st_mode) + ", not a file to read");
  // The name may have been swapped for something else in between: the open never waits, and
  // what was opened is looked at again.
  const Descriptor fd(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) refuse(fileName, "cannot open the file (" + std::string(std::strerror(errno)) + ")");
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) refuse(fileName, kind_of(st.st_mode) + ", not a file to read");
  if (st.st_size > static_cast<off_t>(kMaxInputFileBytes)) too_long(fileName);
  // The file may still grow while it is read.
  return readToLimit(fd.get(), static_cast<std::size_t>(st.st_size) + 1, fileName);
}

std::string readInputDescriptor(int fd, const std::string& name) { return readToLimit(fd, 4096, name); }

}  // namespace quorvane::mars
