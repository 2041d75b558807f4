// The terminal as the interpreter's commands meet it: keys for "more" and "pause", the size
// of the window, and output that shows code page 437 bytes as their glyphs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Waits for one key from the terminal (/dev/tty) and takes just that key: one byte, a whole
// escape sequence or one UTF-8 character, so that later keys stay queued for whoever reads
// next. A terminal in cooked mode is put in raw mode for the read and given back after. False
// without a terminal: then nothing waits.
bool wait_for_key();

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

// Writes bytes to a descriptor. A terminal gets each byte's glyph as UTF-8, control bytes but
// bell, backspace, tab, line feed and carriage return shown too; a file or pipe gets the bytes.
class Output {
 public:
  explicit Output(int fd);
  void write(std::string_view bytes) const;
  int fd() const { return fd_; }
  bool terminal() const { return terminal_; }

 private:
  int fd_ = 1;
  bool terminal_ = false;
};

// Writes all of the bytes, as they are.
void write_all(int fd, std::string_view bytes);

}  // namespace shell
