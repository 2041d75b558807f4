// The terminal as the interpreter's commands meet it: keys for "more" and "pause", the size
// of the window, and output that shows code page 437 bytes as their glyphs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

enum class KeyWait { Key, Break, NoTerminal };

// Waits for one key from the terminal (/dev/tty) and takes just that key, as the system's own
// screens read keys (a whole escape sequence, one UTF-8 character), so that later keys stay
// queued for whoever reads next. A terminal in cooked mode is put in raw mode for the read and
// given back after.
// Ctrl-C, and the interrupt key while a BreakWatch is in force, give Break; without a terminal
// nothing waits.
KeyWait wait_for_key();

// For its life the interrupt signal (Ctrl-Break) is a request to stop that the command asks
// about, instead of the end of the interpreter; the handler of before comes back after it.
class BreakWatch {
 public:
  BreakWatch();
  ~BreakWatch();
  BreakWatch(const BreakWatch&) = delete;
  BreakWatch& operator=(const BreakWatch&) = delete;

  bool requested() const;
};

struct WindowSize {
  int rows = 24;
  int columns = 80;
};
// The text window of the box on the terminal behind fd: at most 24 rows, as many columns as
// it has.
WindowSize window_size(int fd);

bool is_terminal(int fd);

// A line typed at the interactive prompt, read in cooked mode whatever mode the terminal was
// in; nothing at the end of the input.
std::optional<std::string> read_typed_line();

// A write to a file or pipe that failed (a full disk, a reader gone), with its errno: the
// command's output is incomplete.
struct OutputFailure {
  int error = 0;
};

// Writes bytes to a descriptor. A terminal gets each byte's glyph as UTF-8, control bytes but
// bell, backspace, tab, line feed and carriage return shown too; a file or pipe gets the bytes,
// and a write there that fails throws OutputFailure.
class Output {
 public:
  explicit Output(int fd);
  // For a descriptor already known to be an ordinary file, which is never a terminal.
  static Output into_file(int fd);
  void write(std::string_view bytes) const;
  int fd() const { return fd_; }
  bool terminal() const { return terminal_; }

 private:
  struct NoTerminal {};
  Output(int fd, NoTerminal) : fd_(fd) {}

  int fd_ = 1;
  bool terminal_ = false;
};

}  // namespace shell
