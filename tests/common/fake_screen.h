// A screen that records cells instead of drawing them, and plays back the keys a test typed:
// keys in, screen cells out, for the units that talk to the console.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace test {

class FakeScreen final : public platform::Screen {
 public:
  explicit FakeScreen(int columns = 80);

  int width() const override { return columns_; }
  void clear() override;
  // Throws outside the text window: the system never writes there.
  void put(platform::Position at, unsigned char byte) override;
  void scroll_window() override;
  void show_cursor(platform::Position at) override;
  void hide_cursor() override { cursor_shown = false; }
  void flush(platform::Position cursor_now) override;
  // Throws when a wait without limit finds no key left: the test typed too few.
  std::optional<unsigned char> read_byte(std::chrono::milliseconds wait) override;
  void discard_input() override;
  bool interrupt_requested() const override { return interrupt; }
  void hand_over(platform::Position at) override;
  void take_back() override;
  void restore(platform::Position at) override;

  // What the test types: bytes as a terminal sends them; pause() lets time pass in between.
  void type(std::string bytes);
  void pause() { keys_.push_back(std::string()); }
  bool keys_left() const { return !keys_.empty(); }

  std::string row(int r) const { return cells_[static_cast<std::size_t>(r - 1)]; }
  char cell(int r, int c) const { return cells_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)]; }
  // A row without its trailing blanks.
  std::string text(int r) const;

  int scrolls = 0;
  int flushes = 0;
  int discards = 0;
  int restores = 0;
  bool cursor_shown = false;
  bool handed_over = false;
  bool interrupt = false;
  bool dump_on_restore = false;
  platform::Position cursor{0, 0};
  platform::Position shown_at{0, 0};
  // "over " and "back " in the order the console handed the screen to a child and took it back.
  std::string events;

 private:
  int columns_;
  std::vector<std::string> cells_;
  std::deque<std::string> keys_;
};

// One for the whole program, put in the terminal's place: the console keeps the screen it first
// took, so the tests of a program share it.
FakeScreen& program_screen();

}  // namespace test
