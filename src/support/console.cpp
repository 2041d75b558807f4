#include "console.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <variant>

#include "failure.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"

namespace support {
namespace {

using platform::Position;

constexpr std::size_t max_line_length = 255;
// A poll that finds nothing right after another that found nothing waits this long for a key,
// so that a loop of polls does not spin; a key that comes ends the wait at once.
constexpr std::chrono::milliseconds idle_poll_wait{10};

struct ConsoleState {
  platform::Screen* screen = nullptr;
  platform::KeyDecoder decoder;
  Position cursor;
  // The last write filled the last cell of row 24: the scroll waits for the next character or
  // line end. The cursor then stands on that cell.
  bool scroll_held = false;
  bool last_poll_empty = false;
  bool restored = false;
};
ConsoleState console;

platform::Screen& screen() {
  if (console.screen == nullptr) console_start();
  return *console.screen;
}

int width() { return screen().width(); }

void flush() { screen().flush(console.cursor); }

// The interrupt key ends the program at the console operation that looks for it; the keys
// waiting then are discarded.
void act_on_interrupt() {
  if (!screen().interrupt_requested()) return;
  screen().discard_input();
  console.decoder.clear();
  end_program();
}

void scroll_window() {
  screen().scroll_window();
  console.cursor = Position{platform::window_rows, 1};
}

void do_held_scroll() {
  if (!console.scroll_held) return;
  console.scroll_held = false;
  scroll_window();
}

void next_row() {
  do_held_scroll();
  if (console.cursor.row < platform::window_rows) {
    console.cursor = Position{console.cursor.row + 1, 1};
    return;
  }
  scroll_window();
}

void put_char(unsigned char byte) {
  do_held_scroll();
  screen().put(console.cursor, byte);
  if (console.cursor.column < width()) {
    ++console.cursor.column;
    return;
  }
  if (console.cursor.row < platform::window_rows) {
    console.cursor = Position{console.cursor.row + 1, 1};
    return;
  }
  console.scroll_held = true;
}

// The column the next character goes to.
int next_column() { return console.scroll_held ? 1 : console.cursor.column; }

// Back one cell, from column 1 to the last column of the row above, and blank that cell.
void erase_back() {
  if (console.scroll_held) {
    console.scroll_held = false;
  } else if (console.cursor.column > 1) {
    --console.cursor.column;
  } else if (console.cursor.row > 1) {
    console.cursor = Position{console.cursor.row - 1, width()};
  }
  screen().put(console.cursor, ' ');
}

}  // namespace

void console_start() {
  set_end_hook(console_restore);
  auto opened = platform::open_terminal();
  if (const auto* problem = std::get_if<std::string>(&opened)) {
    platform::write_error_line(*problem);
    end_program();
  }
  console = ConsoleState{};
  console.screen = std::get<platform::Screen*>(opened);
}

void clear_screen() {
  console.last_poll_empty = false;
  screen().clear();
  console.cursor = Position{};
  console.scroll_held = false;
  flush();
}

void write_text(std::string_view text) {
  console.last_poll_empty = false;
  act_on_interrupt();
  const auto length = static_cast<int>(std::min<std::size_t>(text.size(), 1'000'000));
  if (length <= width() && next_column() + length - 1 > width()) next_row();
  for (const char c : text) put_char(static_cast<unsigned char>(c));
  flush();
}

void write_number(Num value) { write_text(render_number(value)); }

void end_line() {
  console.last_poll_empty = false;
  next_row();
  flush();
}

void write_line(std::string_view text) {
  write_text(text);
  end_line();
}

std::string poll_key() {
  act_on_interrupt();
  const auto wait = console.last_poll_empty ? idle_poll_wait : std::chrono::milliseconds{0};
  const auto key = platform::read_key(screen(), console.decoder, wait);
  act_on_interrupt();
  console.last_poll_empty = !key;
  return key.value_or(std::string());
}

std::string read_line() {
  console.last_poll_empty = false;
  std::string line;
  screen().show_cursor(console.cursor);
  flush();
  for (;;) {
    act_on_interrupt();
    const auto key = platform::read_key(screen(), console.decoder, platform::wait_forever);
    act_on_interrupt();
    if (!key) continue;
    if (*key == "\r") break;
    if (*key == "\b" || *key == platform::scan_key(platform::scan::left)) {
      if (!line.empty()) {
        line.pop_back();
        erase_back();
      }
    } else if (*key == "\x1b") {
      for (; !line.empty(); line.pop_back()) erase_back();
    } else if (key->size() == 1 && line.size() < max_line_length) {
      // Other keys without a character code are left out of the line.
      line += *key;
      put_char(static_cast<unsigned char>((*key)[0]));
    }
    screen().show_cursor(console.cursor);
    flush();
  }
  screen().hide_cursor();
  next_row();
  flush();
  return line;
}

void console_hand_over() {
  flush();
  screen().hand_over(console.cursor);
}

void console_take_back() {
  screen().take_back();
  flush();
}

void write_child_line(std::string_view bytes) {
  console.last_poll_empty = false;
  screen().take_back();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\r' || byte == '\n') {
      if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      next_row();
      continue;
    }
    put_char(byte);
  }
  flush();
  screen().hand_over(console.cursor);
}

void console_restore() {
  if (console.screen == nullptr || console.restored) return;
  console.restored = true;
  console.screen->restore(console.cursor);
}

void write_message_line(std::string_view text) {
  if (console.screen == nullptr) {
    platform::write_error_line(text);
    return;
  }
  write_line(text);
}

void wait_for_any_key() {
  write_text("--- press any key ---");
  end_line();
  while (poll_key().empty()) {
  }
}

}  // namespace support
