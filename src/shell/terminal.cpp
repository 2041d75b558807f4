#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "platform/cp437.h"

namespace shell {
namespace {

// How long the rest of an escape sequence or a UTF-8 character may take to arrive.
constexpr int sequence_wait_ms = 40;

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
  int fd_ = -1;
};

enum class Mode { Raw, Cooked };

// Sets the terminal's input mode for the guard's life when it is not so already, and puts the
// old mode back. TCSANOW throughout: flushing would throw away keys waiting in the queue.
class ModeGuard {
 public:
  ModeGuard(int fd, Mode mode) : fd_(fd) {
    if (::tcgetattr(fd, &saved_) != 0) return;
    termios wanted = saved_;
    if (mode == Mode::Raw) {
      if ((saved_.c_lflag & (ICANON | ECHO)) == 0) return;
      wanted.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
      wanted.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
      wanted.c_cc[VMIN] = 1;
      wanted.c_cc[VTIME] = 0;
    } else {
      if ((saved_.c_lflag & ICANON) != 0) return;
      wanted.c_lflag |= ICANON | ECHO | ISIG;
      wanted.c_iflag |= ICRNL;
    }
    changed_ = ::tcsetattr(fd, TCSANOW, &wanted) == 0;
  }
  ~ModeGuard() {
    if (changed_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  ModeGuard(const ModeGuard&) = delete;
  ModeGuard& operator=(const ModeGuard&) = delete;

 private:
  int fd_ = -1;
  termios saved_{};
  bool changed_ = false;
};

enum class Wait { Forever, Briefly };

// One byte, waiting with poll so that a terminal left with VMIN 0 does not make us spin.
std::optional<unsigned char> read_byte(int fd, Wait wait) {
  while (true) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, wait == Wait::Forever ? -1 : sequence_wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    if ((entry.revents & POLLIN) == 0) return std::nullopt;
    unsigned char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got == 0 && wait == Wait::Forever) continue;
    return std::nullopt;
  }
}

void take_rest_of_key(int fd, unsigned char first) {
  if (first == 27) {
    const auto second = read_byte(fd, Wait::Briefly);
    if (!second || (*second != '[' && *second != 'O')) return;
    if (*second == 'O') {
      read_byte(fd, Wait::Briefly);
      return;
    }
    while (const auto byte = read_byte(fd, Wait::Briefly)) {
      if (*byte >= 0x40 && *byte <= 0x7E) return;
    }
    return;
  }
  int continuation = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
  while (continuation-- > 0 && read_byte(fd, Wait::Briefly)) {
  }
}

bool shown_as_glyph(unsigned char byte) {
  if (byte >= 0x80 || byte == 0x7F) return true;
  if (byte >= 0x20) return false;
  return byte != 7 && byte != 8 && byte != 9 && byte != 10 && byte != 13;
}

}  // namespace

bool wait_for_key() {
  const Descriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (tty.get() < 0) return false;
  const ModeGuard raw(tty.get(), Mode::Raw);
  const auto first = read_byte(tty.get(), Wait::Forever);
  if (!first) return false;
  take_rest_of_key(tty.get(), *first);
  return true;
}

WindowSize window_size(int fd) {
  WindowSize size;
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return size;
  if (ws.ws_row > 0 && ws.ws_row < size.rows) size.rows = ws.ws_row;
  if (ws.ws_col > 0) size.columns = ws.ws_col;
  return size;
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

std::optional<std::string> read_typed_line() {
  const ModeGuard cooked(STDIN_FILENO, Mode::Cooked);
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

Output::Output(int fd) : fd_(fd), terminal_(is_terminal(fd)) {}

void Output::write(std::string_view bytes) const {
  if (!terminal_) {
    write_all(fd_, bytes);
    return;
  }
  std::string shown;
  shown.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (shown_as_glyph(byte)) {
      shown += platform::cp437_glyph(byte);
      continue;
    }
    shown += c;
  }
  write_all(fd_, shown);
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace shell
