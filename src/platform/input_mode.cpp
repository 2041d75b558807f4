/*
 * Changes a terminal's settings for the life of a guard: the constructor saves what it finds and
 * derives the wanted mode from it, so unrelated settings carry over, and later calls touch the
 * terminal only if that change succeeded.
 */
#include "input_mode.h"

#include <unistd.h>

namespace platform {
namespace {

termios raw_mode_of(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | INPCK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  // A read waits without a time limit until at least one byte is there.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;  // output processing (OPOST) stays as it was
}

termios cooked_mode_of(const termios& original) {
  termios cooked = original;
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  cooked.c_iflag |= ICRNL;
  return cooked;
}

bool already_in(const termios& current, InputMode mode) {
  if (mode == InputMode::Raw) return (current.c_lflag & (ICANON | ECHO)) == 0;
  return (current.c_lflag & ICANON) != 0;
}

}  // namespace

InputModeGuard::InputModeGuard(int fd, InputMode mode, TypedAhead typed_ahead) : fd_(fd) {
  // On failure changed_ stays false, which turns reapply and the destructor into no-ops.
  if (::tcgetattr(fd, &saved_) != 0) return;
  wanted_ = mode == InputMode::Raw ? raw_mode_of(saved_) : cooked_mode_of(saved_);
  if (typed_ahead == TypedAhead::Discard) {
    changed_ = ::tcsetattr(fd, TCSAFLUSH, &wanted_) == 0;
    return;
  }
  // TCSANOW: flushing would throw away keys waiting in the queue.
  if (already_in(saved_, mode)) return;
  changed_ = ::tcsetattr(fd, TCSANOW, &wanted_) == 0;
}

InputModeGuard::~InputModeGuard() {
  if (changed_) ::tcsetattr(fd_, TCSANOW, &saved_);
}

void InputModeGuard::reapply() const {
  if (changed_) ::tcsetattr(fd_, TCSANOW, &wanted_);
}

}  // namespace platform
