/*
 * Reads keys and lines from the terminal and writes command output to it. A key wait opens the
 * terminal itself, puts it in raw mode and decodes bytes from a reader that also heeds the
 * interrupt flag. That flag is shared by the signal handler, the key wait and the break watches,
 * and it stays set until the outermost watch ends. Output decides once, when it is built, whether
 * its bytes are translated to glyphs or passed on unchanged.
 */
#include "terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "platform/cp437.h"
#include "platform/descriptor.h"
#include "platform/input_mode.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace shell {
namespace {

constexpr unsigned char ctrl_c = 3;

// Set by the interrupt signal while a BreakWatch is in force.
volatile std::sig_atomic_t break_signal = 0;
// Watches may nest: only the change from 0 to 1 installs the handler, and only the change back to
// 0 restores the saved one.
int break_watches = 0;
struct sigaction break_saved {};

void on_break(int) { break_signal = 1; }

// The terminal a command reads its key from. One byte at a time, waiting with poll so that a
// terminal left with VMIN 0 does not make us spin; a wait without limit ends for Ctrl-Break
// while a BreakWatch is in force, and goes on past other signals and an empty read.
class TerminalBytes final : public platform::KeyboardBytes {
 public:
  explicit TerminalBytes(int fd) : fd_(fd) {}

  std::optional<unsigned char> read_byte(std::chrono::milliseconds wait) override {
    const bool forever = wait.count() < 0;
    while (true) {
      const platform::TerminalByte got = platform::read_terminal_byte(fd_, wait);
      switch (got.result) {
        case platform::TerminalRead::Byte: return got.byte;
        case platform::TerminalRead::Signal:
          if (break_signal) return std::nullopt;
          continue;
        case platform::TerminalRead::Retry: continue;
        case platform::TerminalRead::Ended:
          if (forever) continue;
          return std::nullopt;
        case platform::TerminalRead::Timeout:
        case platform::TerminalRead::Woken:
        case platform::TerminalRead::NoInput:
        case platform::TerminalRead::Failed: return std::nullopt;
      }
    }
  }

  bool interrupt_requested() const override { return break_signal != 0; }

 private:
  int fd_ = -1;
};

// Bytes 0x20 to 0x7E are the same in ASCII and go out as they are. An escape (0x1B) becomes a
// glyph, so text cannot start a terminal sequence, while a tab (9) keeps its effect.
bool shown_as_glyph(unsigned char byte) {
  if (byte >= 0x80 || byte == 0x7F) return true;
  if (byte >= 0x20) return false;
  return byte != 7 && byte != 8 && byte != 9 && byte != 10 && byte != 13;
}

}  // namespace

KeyWait wait_for_key() {
  const platform::OwnedDescriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (tty.get() < 0) return KeyWait::NoTerminal;
  if (break_signal) return KeyWait::Break;
  // Declared after the descriptor, so it is destroyed first and gives the mode back while the
  // terminal is still open.
  const platform::InputModeGuard raw(tty.get(), platform::InputMode::Raw);
  TerminalBytes bytes(tty.get());
  platform::KeyDecoder decoder;
  const auto key = platform::read_key(bytes, decoder, platform::wait_forever);
  if (!key) return break_signal ? KeyWait::Break : KeyWait::NoTerminal;
  if (*key == platform::Key(1, ctrl_c)) return KeyWait::Break;
  return KeyWait::Key;
}

BreakWatch::BreakWatch() {
  if (break_watches++ > 0) return;
  // Cleared before the handler goes in, so that a request left from earlier does not stop this
  // command.
  break_signal = 0;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for a key is woken
  action.sa_handler = on_break;
  platform::set_signal_action(SIGINT, &action, &break_saved);
}

BreakWatch::~BreakWatch() {
  if (--break_watches > 0) return;
  platform::set_signal_action(SIGINT, &break_saved, nullptr);
  break_signal = 0;
}

bool BreakWatch::requested() const { return break_signal != 0; }

WindowSize window_size(int fd) {
  WindowSize size;
  const auto told = platform::terminal_size(fd);
  if (!told) return size;
  // Rows can only shrink from 24: a terminal of 50 gives 24, one of 20 gives 20. Columns are taken
  // as told, and a zero keeps the default.
  if (told->rows > 0 && told->rows < size.rows) size.rows = told->rows;
  if (told->columns > 0) size.columns = told->columns;
  return size;
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

std::optional<std::string> read_typed_line() {
  const platform::InputModeGuard cooked(STDIN_FILENO, platform::InputMode::Cooked);
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  // getline drops only the LF, so a line ended by CR LF still holds its CR.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

Output::Output(int fd) : fd_(fd), terminal_(is_terminal(fd)) {}

Output Output::into_file(int fd) { return Output(fd, NoTerminal{}); }

void Output::write(std::string_view bytes) const {
  if (!terminal_) {
    if (const int error = platform::write_all_checked(fd_, bytes)) throw OutputFailure{error};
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
  platform::write_all(fd_, shown);
}

}  // namespace shell
