// The text console of the box: the screen the console operations draw on and the keyboard they
// read, behind a small interface so that a test can put a fake screen in the terminal's place.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

inline constexpr int window_rows = 24;  // the text window, where writing and scrolling happen
inline constexpr int screen_rows = 25;
inline constexpr int min_columns = 40;

struct Position {
  int row = 1;
  int column = 1;
};

// The size the terminal behind fd says it has; 0 for a measure it leaves out. Nothing when fd
// is no terminal.
struct TerminalSize {
  int rows = 0;
  int columns = 0;
};
std::optional<TerminalSize> terminal_size(int fd);

// Where the bytes of keys come from: a screen's keyboard buffer, or the terminal a command of
// the interpreter reads a key from.
class KeyboardBytes {
 public:
  virtual ~KeyboardBytes() = default;

  // The next byte, waiting up to `wait` for one (without limit when negative). Nothing when
  // none came in time or the wait was interrupted by a signal.
  virtual std::optional<unsigned char> read_byte(std::chrono::milliseconds wait) = 0;
  // The interrupt key was pressed (SIGINT came) while the keyboard was the reader's.
  virtual bool interrupt_requested() const = 0;
};

// What the console draws on: cells of code page 437 glyphs in light grey on black, and a
// keyboard buffer of bytes. Drawing is collected and goes out at flush(), once per console
// operation.
class Screen : public KeyboardBytes {
 public:

  virtual int width() const = 0;
  virtual void clear() = 0;                                        // all rows blank
  virtual void put(Position at, unsigned char byte) = 0;           // one glyph
  virtual void scroll_window() = 0;                                // rows 1-24 up, row 24 blank
  virtual void show_cursor(Position at) = 0;
  virtual void hide_cursor() = 0;
  // Sends what was drawn; `cursor` is where the system's cursor stands now.
  virtual void flush(Position cursor) = 0;

  virtual void discard_input() = 0;

  // Around a child program: its cursor shown at the system's position, and afterwards hidden
  // again, with the screen the system's once more.
  virtual void hand_over(Position cursor) = 0;
  virtual void take_back() = 0;

  // Gives the terminal back as it was found, the cursor at `cursor`; once only.
  virtual void restore(Position cursor) = 0;
};

// The terminal on standard input and output, taken into raw mode with the text window set up
// (the same one on every call; it is given back at exit), or the one line that says why it
// cannot be used: no terminal, or one too small. A substitute screen, when one is put in, is
// returned instead.
std::variant<Screen*, std::string> open_terminal();

// Puts a screen in the terminal's place (a test's fake); nullptr takes it out again.
void substitute_screen(Screen* screen);

// One line on standard error, for a program that cannot take the terminal.
void write_error_line(std::string_view line);

}  // namespace platform
