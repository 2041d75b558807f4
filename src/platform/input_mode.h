// The input mode of a terminal: raw, where each key comes as it is typed and nothing is
// echoed, or cooked, where a line is edited and echoed before it is read.
#pragma once

#include <termios.h>

namespace platform {

enum class InputMode { Raw, Cooked };

// What becomes of keys typed before the mode is set: kept for whoever reads next, or thrown
// away, as a full-screen program starting afresh does.
enum class TypedAhead { Keep, Discard };

// Puts the terminal on fd in a mode for the guard's life, and the mode it had back after.
// Keeping typed-ahead keys, the mode is only set when the terminal is not in it already (raw:
// neither line editing nor echo; cooked: line editing), so a program run from a raw-mode
// screen leaves that screen's mode as it is. Discarding them, the mode is set in any case once
// what was written has gone out. Not a terminal: nothing changes.
class InputModeGuard {
 public:
  InputModeGuard(int fd, InputMode mode, TypedAhead typed_ahead = TypedAhead::Keep);
  ~InputModeGuard();
  InputModeGuard(const InputModeGuard&) = delete;
  InputModeGuard& operator=(const InputModeGuard&) = delete;

  // Sets the guard's mode again, after a child program may have changed it.
  void reapply() const;
  // The mode found and the mode set, for a signal handler that gives the terminal back.
  const termios& saved() const { return saved_; }
  const termios& wanted() const { return wanted_; }

 private:
  int fd_ = -1;
  termios saved_{};
  termios wanted_{};
  bool changed_ = false;
};

}  // namespace platform
