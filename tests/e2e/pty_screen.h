// End-to-end testing of a full-screen program: it runs in a pseudo-terminal whose output feeds
// a terminal emulator (libvterm), so a test types bytes and reads screen cells.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/scratch_folder.h"

struct VTerm;
struct VTermScreen;

namespace e2e {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

inline constexpr milliseconds default_timeout = 5000ms;

// The folder a test hands to the program it runs.
using test::TempDir;

struct PtyOptions {
  int rows = 25;
  int columns = 80;
  std::filesystem::path directory;        // the program's current directory; empty: the test's
  bool stderr_to_pipe = false;            // standard error apart from the terminal, for stderr_text()
  std::vector<std::string> environment;   // "NAME=value" entries added to the test's own
  std::vector<std::string> unset;         // names taken out of it (after the additions)
};

struct CellColours {
  int foreground = -1;  // palette index, or -1 for the default colour
  int background = -1;
};

// One program in a pseudo-terminal of the given size.
class PtyScreen {
 public:
  explicit PtyScreen(std::vector<std::string> argv, PtyOptions options = {});
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Bytes as the keyboard sends them.
  void type(std::string_view bytes);
  void send_signal(int signal_number);
  // The window resized as a user drags it: what was shown past the new size is lost, as in a
  // terminal that does not reflow, and the program gets SIGWINCH from the kernel.
  void resize(int rows, int columns);

  // Reads the program's output into the emulator for `duration`.
  void pump(milliseconds duration = 50ms);
  // Pumps until the condition holds or the timeout passes; the condition's last value.
  bool wait_until(const std::function<bool()>& condition, milliseconds timeout = default_timeout);
  // Row (from 1) holds text somewhere, or ends up exactly as `text` (trailing blanks ignored).
  bool wait_for_text(int row, std::string_view text, milliseconds timeout = default_timeout);
  bool wait_for_row(int row, std::string_view text, milliseconds timeout = default_timeout);
  // The first row that holds text somewhere, 0 when none does; and a wait until one does.
  int row_of(std::string_view text) const;
  bool wait_for_anywhere(std::string_view text, milliseconds timeout = default_timeout);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  std::string cell(int row, int column) const;  // UTF-8; a blank for an empty cell
  bool written(int row, int column) const;      // something, a blank too, was written there
  std::string row_text(int row) const;          // all columns
  std::string row_trimmed(int row) const;       // without trailing blanks
  std::string screen_text() const;              // every row trimmed, one line each, for messages
  CellColours colours(int row, int column) const;
  struct Cursor {
    int row = 0;
    int column = 0;
  };
  Cursor cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  // The window title the program set, empty when it set none.
  const std::string& title() const { return title_; }

  // The exit status once the program has ended (128 + the signal for a killed one), waiting up
  // to timeout; nothing while it still runs.
  std::optional<int> wait_exit(milliseconds timeout = default_timeout);
  bool running();
  pid_t pid() const { return pid_; }

  // The terminal's mode as the program found it, and as it is now.
  const termios& initial_mode() const { return initial_mode_; }
  termios current_mode() const;
  // Empty when the mode is the one the program found, else what differs.
  std::string mode_differences() const;
  // After the program's end: empty when the screen state it leaves lets the next program work
  // normally (whole-screen scrolling, wrapping, default colours, a shown cursor), else what is
  // wrong. Writes probe characters to the emulator's bottom rows.
  std::string screen_given_back();

  std::string stderr_text();  // with PtyOptions::stderr_to_pipe

 private:
  void feed(std::string_view bytes);
  void read_stderr();
  static int on_termprop(int prop, void* value, void* user);

  int rows_;
  int columns_;
  int master_ = -1;
  int slave_ = -1;
  int stderr_pipe_ = -1;
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
  termios initial_mode_{};
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  std::string title_;
  std::string stderr_;
};

// A program run with standard input, output and error that are no terminal.
struct PlainRun {
  int status = -1;
  std::string out;
  std::string err;
};
PlainRun run_without_terminal(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                              milliseconds timeout = default_timeout);

}  // namespace e2e
