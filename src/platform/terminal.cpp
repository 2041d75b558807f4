#include "terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

#include "cp437.h"
#include "descriptor.h"
#include "input_mode.h"
#include "keyboard.h"
#include "signals.h"

namespace platform {
namespace {

constexpr int in_fd = STDIN_FILENO;
constexpr int out_fd = STDOUT_FILENO;

// Light grey on black, the PC text attribute 7.
constexpr std::string_view normal_colours = "\x1b[0;37;40m";
constexpr std::string_view cursor_hidden = "\x1b[?25l";
constexpr std::string_view cursor_shown = "\x1b[?25h";
constexpr std::string_view autowrap_off = "\x1b[?7l";
constexpr std::string_view autowrap_on = "\x1b[?7h";
constexpr std::string_view text_window = "\x1b[1;24r";

// The state that signal handlers and exit need: there is one terminal per program.
struct TerminalState {
  termios original{};
  termios raw{};
  volatile std::sig_atomic_t taken = 0;        // raw mode in force, the terminal to give back
  volatile std::sig_atomic_t handed_over = 0;  // a child program has the console
  volatile std::sig_atomic_t interrupt = 0;    // SIGINT came
  volatile std::sig_atomic_t cursor_row = 1;   // the system's cursor, for a restore in a handler
  volatile std::sig_atomic_t cursor_column = 1;
  volatile std::sig_atomic_t stopped = 0;      // given back for a stop, to be taken again
  volatile std::sig_atomic_t redraw = 0;       // continued after a stop: the screen is drawn anew
  // SIGINT writes a byte here, so a wait for a key that began just before it still wakes.
  int wake_read = -1;
  int wake_write = -1;
};
TerminalState state;

// Appends a decimal number without the library, so a signal handler can use it.
char* put_decimal(char* out, int value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < 11);
  while (count > 0) *out++ = digits[--count];
  return out;
}

char* put_text(char* out, std::string_view text) {
  for (char c : text) *out++ = c;
  return out;
}

char* put_cursor_move(char* out, int row, int column) {
  out = put_text(out, "\x1b[");
  out = put_decimal(out, row);
  *out++ = ';';
  out = put_decimal(out, column);
  *out++ = 'H';
  return out;
}

// Gives the terminal back: scroll region, colours, wrapping, a shown cursor at the system's
// position, and the mode it had. Async-signal-safe: only write() and tcsetattr().
void restore_terminal() {
  if (!state.taken) return;
  state.taken = 0;
  char buffer[96];
  char* out = buffer;
  out = put_text(out, "\x1b[r");  // the whole screen scrolls again; this homes the cursor
  out = put_cursor_move(out, state.cursor_row, state.cursor_column);
  out = put_text(out, "\x1b[0m");
  out = put_text(out, autowrap_on);
  out = put_text(out, cursor_shown);
  write_all(out_fd, std::string_view(buffer, static_cast<std::size_t>(out - buffer)));
  ::tcsetattr(in_fd, TCSADRAIN, &state.original);
}

[[noreturn]] void end_now() {
  restore_terminal();
  ::_exit(0);
}

// SIGTERM and SIGHUP end the program as end_program does: files are written unbuffered, so
// the kernel's closing of them loses nothing.
void on_termination(int) { end_now(); }

void wake_waiting_read() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(state.wake_write, &byte, 1);
}

void on_interrupt(int) {
  if (state.handed_over) return;
  state.interrupt = 1;
  const int saved_errno = errno;
  wake_waiting_read();
  errno = saved_errno;
}

void catch_stop_and_continue();

// After a stop, and after any continue: raw mode again, and the screen is to be drawn anew at
// the next console operation.
void take_again() {
  if (!state.taken && !state.stopped) return;
  ::tcsetattr(in_fd, TCSANOW, &state.raw);
  state.taken = 1;
  state.stopped = 0;
  state.redraw = 1;
  wake_waiting_read();
}

// A stop gives the terminal back as the end of the program does, then stops for real; the
// process goes on here when it is continued.
void on_stop(int) {
  const int saved_errno = errno;
  if (state.taken) {
    restore_terminal();
    state.stopped = 1;
  }
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_DFL;
  set_signal_action(SIGTSTP, &action, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  catch_stop_and_continue();
  take_again();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  take_again();
  errno = saved_errno;
}

// A resized terminal may have cut what it showed or lost it: the screen is drawn anew, at once
// while the system waits for a key, else at its next console operation.
void on_resize(int) {
  const int saved_errno = errno;
  if (state.taken) {
    state.redraw = 1;
    wake_waiting_read();
  }
  errno = saved_errno;
}

void catch_stop_and_continue() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  action.sa_handler = on_stop;
  set_signal_action(SIGTSTP, &action, nullptr);
  action.sa_handler = on_continue;
  set_signal_action(SIGCONT, &action, nullptr);
}

void install_handlers() {
  int wake[2];
  if (state.wake_read < 0 && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    state.wake_read = wake[0];
    state.wake_write = wake[1];
  }
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read is woken
  action.sa_handler = on_interrupt;
  set_signal_action(SIGINT, &action, nullptr);
  action.sa_handler = on_termination;
  set_signal_action(SIGTERM, &action, nullptr);
  set_signal_action(SIGHUP, &action, nullptr);
  action.sa_flags = SA_RESTART;  // no read waits on it: the wake byte ends the wait
  action.sa_handler = on_resize;
  set_signal_action(SIGWINCH, &action, nullptr);
  action.sa_flags = 0;
  catch_stop_and_continue();
}

// Raw mode from here on, given back when the terminal goes, at exit and on signals.
void take_terminal(const InputModeGuard& raw_mode) {
  state.original = raw_mode.saved();
  state.raw = raw_mode.wanted();
  state.taken = 1;
  install_handlers();
  std::atexit(restore_terminal);
}

class Terminal final : public Screen {
 public:
  explicit Terminal(int columns)
      : columns_(columns), cells_(static_cast<std::size_t>(screen_rows * columns), ' ') {
    take_terminal(raw_mode_);
    out_.append(normal_colours).append(autowrap_off).append(text_window).append(cursor_hidden);
    send();
  }
  ~Terminal() override { restore(Position{state.cursor_row, state.cursor_column}); }

  int width() const override { return columns_; }

  void clear() override {
    out_.append(normal_colours).append("\x1b[2J");
    at_ = Position{0, 0};
    std::fill(cells_.begin(), cells_.end(), ' ');
  }

  void put(Position at, unsigned char byte) override {
    cell(at) = byte;
    if (at.row != at_.row || at.column != at_.column) move_to(at);
    out_.append(cp437_glyph(byte));
    // In the last column the terminal's cursor stays put, so the next cell needs a move.
    at_ = at.column < columns_ ? Position{at.row, at.column + 1} : Position{0, 0};
  }

  void scroll_window() override {
    move_to(Position{window_rows, 1});
    out_.append("\x1b" "D");  // index: at the bottom margin the region scrolls up
    at_ = Position{window_rows, 1};
    const auto row_length = static_cast<std::ptrdiff_t>(columns_);
    std::copy(cells_.begin() + row_length, cells_.begin() + window_rows * row_length, cells_.begin());
    std::fill(cells_.begin() + (window_rows - 1) * row_length, cells_.begin() + window_rows * row_length, ' ');
  }

  void show_cursor(Position at) override {
    move_to(at);
    out_.append(cursor_shown);
    cursor_visible_ = true;
    cursor_at_ = at;
  }

  void hide_cursor() override {
    out_.append(cursor_hidden);
    cursor_visible_ = false;
  }

  void flush(Position cursor) override {
    state.cursor_row = cursor.row;
    state.cursor_column = cursor.column;
    redraw_if_continued();
    send();
  }

  std::optional<unsigned char> read_byte(std::chrono::milliseconds wait) override {
    if (state.interrupt) return std::nullopt;
    redraw_if_continued();
    const TerminalByte got = read_terminal_byte(in_fd, wait, state.wake_read);
    redraw_if_continued();
    switch (got.result) {
      case TerminalRead::Byte: return got.byte;
      case TerminalRead::Timeout:
      case TerminalRead::Signal:
      case TerminalRead::Woken:
      case TerminalRead::Retry: return std::nullopt;  // nothing in time, or a signal
      case TerminalRead::NoInput:
      case TerminalRead::Ended:
      case TerminalRead::Failed: break;
    }
    end_now();  // the terminal is gone: as a hang-up
  }

  void discard_input() override { ::tcflush(in_fd, TCIFLUSH); }

  bool interrupt_requested() const override { return state.interrupt != 0; }

  void hand_over(Position cursor) override {
    move_to(cursor);
    out_.append(autowrap_on).append(cursor_shown);
    send();
    state.handed_over = 1;
  }

  void take_back() override {
    state.handed_over = 0;
    raw_mode_.reapply();
    out_.append(normal_colours).append(autowrap_off).append(text_window).append(cursor_hidden);
    cursor_visible_ = false;
    at_ = Position{0, 0};
    redraw_if_continued();
    send();
  }

  void restore(Position cursor) override {
    send();
    state.cursor_row = cursor.row;
    state.cursor_column = cursor.column;
    restore_terminal();
  }

 private:
  unsigned char& cell(Position at) {
    return cells_[static_cast<std::size_t>((at.row - 1) * columns_ + (at.column - 1))];
  }

  // The terminal showed other things while the program was stopped, and its modes were given
  // back: what the system drew is drawn again from the cells it put, as full-screen programs
  // do. What a child program wrote is not among them.
  void redraw_if_continued() {
    if (!state.redraw || state.handed_over) return;
    state.redraw = 0;
    char drained[64];
    while (::read(state.wake_read, drained, sizeof drained) > 0) {
    }
    if (state.interrupt) wake_waiting_read();  // that wake is still owed to the interrupt
    out_.clear();
    out_.append(normal_colours).append(autowrap_off).append(text_window).append(cursor_hidden).append("\x1b[2J");
    for (int row = 1; row <= screen_rows; ++row) {
      int last = columns_;
      while (last > 0 && cell(Position{row, last}) == ' ') --last;
      if (last == 0) continue;
      move_to(Position{row, 1});
      for (int column = 1; column <= last; ++column) out_.append(cp437_glyph(cell(Position{row, column})));
    }
    at_ = Position{0, 0};
    if (cursor_visible_) {
      move_to(cursor_at_);
      out_.append(cursor_shown);
    }
    send();
  }

  void move_to(Position at) {
    char buffer[32];
    char* end = put_cursor_move(buffer, at.row, at.column);
    out_.append(buffer, static_cast<std::size_t>(end - buffer));
    at_ = at;
  }

  void send() {
    if (out_.empty()) return;
    write_all(out_fd, out_);
    out_.clear();
  }

  InputModeGuard raw_mode_{in_fd, InputMode::Raw, TypedAhead::Discard};
  int columns_ = 80;
  std::string out_;
  Position at_{0, 0};  // where the terminal's own cursor stands; row 0 when not known
  std::vector<unsigned char> cells_;  // what the system put on the screen, row by row
  bool cursor_visible_ = false;
  Position cursor_at_;
};

std::unique_ptr<Terminal> the_terminal;
Screen* substitute = nullptr;

}  // namespace

void substitute_screen(Screen* screen) { substitute = screen; }

std::optional<TerminalSize> terminal_size(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return TerminalSize{size.ws_row, size.ws_col};
}

std::variant<Screen*, std::string> open_terminal() {
  if (substitute != nullptr) return substitute;
  if (the_terminal) return the_terminal.get();
  if (!::isatty(in_fd) || !::isatty(out_fd)) {
    return std::string("quorvane: needs a terminal on standard input and output");
  }
  int columns = 80;
  int rows = screen_rows;
  if (const auto size = terminal_size(out_fd); size && size->columns > 0 && size->rows > 0) {
    columns = size->columns;
    rows = size->rows;
  }
  if (columns < min_columns || rows < window_rows) {
    return "quorvane: the terminal is too small (" + std::to_string(columns) + " columns, " + std::to_string(rows) +
           " rows); it needs at least 40 columns and 24 rows";
  }
  if (::tcgetattr(in_fd, &state.original) != 0) {
    return std::string("quorvane: cannot set up the terminal on standard input");
  }
  the_terminal = std::make_unique<Terminal>(columns);
  return the_terminal.get();
}

void write_error_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  write_all(STDERR_FILENO, text);
}

}  // namespace platform
