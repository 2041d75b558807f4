/*
 * Keeps the screen as rows of characters and the typed keys as a queue of bursts, so console code
 * can run without a terminal. Output changes the cells or bumps counters that a test reads
 * afterwards. In the queue an empty string stands for a pause, so type and read_byte both take
 * care that no burst of keys is ever left there empty.
 */
#include "common/fake_screen.h"

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace test {

using platform::Position;

// Dots mark cells nobody has written yet, which tells them apart from cleared ones.
FakeScreen::FakeScreen(int columns)
    : columns_(columns), cells_(platform::screen_rows, std::string(static_cast<std::size_t>(columns), '.')) {}

void FakeScreen::clear() {
  for (auto& row : cells_) row.assign(static_cast<std::size_t>(columns_), ' ');
}

// Positions count from 1, the cells from 0.
void FakeScreen::put(Position at, unsigned char byte) {
  if (at.row < 1 || at.row > platform::window_rows || at.column < 1 || at.column > columns_) {
    throw std::logic_error("put outside the text window");
  }
  cells_[static_cast<std::size_t>(at.row - 1)][static_cast<std::size_t>(at.column - 1)] = static_cast<char>(byte);
}

void FakeScreen::scroll_window() {
  ++scrolls;
  // Only the rows of the text window move up; the last of them is blanked below.
  for (int r = 0; r + 1 < platform::window_rows; ++r) cells_[static_cast<std::size_t>(r)] = cells_[static_cast<std::size_t>(r + 1)];
  cells_[platform::window_rows - 1].assign(static_cast<std::size_t>(columns_), ' ');
}

void FakeScreen::show_cursor(Position at) {
  cursor_shown = true;
  shown_at = at;
}

void FakeScreen::flush(Position cursor_now) {
  ++flushes;
  cursor = cursor_now;
}

std::optional<unsigned char> FakeScreen::read_byte(std::chrono::milliseconds wait) {
  if (!keys_.empty() && keys_.front().empty()) {  // a pause between two bursts of typing
    // A negative wait means no limit, so a pause then ends at once with no key.
    if (wait.count() >= 0) std::this_thread::sleep_for(wait);
    keys_.pop_front();
    return std::nullopt;
  }
  if (keys_.empty()) {
    if (wait.count() < 0) throw std::runtime_error("the test typed no more keys");
    return std::nullopt;
  }
  const unsigned char byte = static_cast<unsigned char>(keys_.front().front());
  keys_.front().erase(0, 1);
  // A used-up burst must go now, or the next read would take it for a pause.
  if (keys_.front().empty()) keys_.pop_front();
  return byte;
}

void FakeScreen::discard_input() {
  keys_.clear();
  ++discards;
}

void FakeScreen::hand_over(Position at) {
  handed_over = true;
  shown_at = at;
  events += "over ";
}

void FakeScreen::take_back() {
  handed_over = false;
  events += "back ";
}

void FakeScreen::restore(Position at) {
  ++restores;
  shown_at = at;
  // A death test's child shows its last screen to the parent through standard error.
  if (dump_on_restore) {
    for (int r = 1; r <= platform::window_rows; ++r) std::fprintf(stderr, "%d|%s\n", r, text(r).c_str());
  }
}

void FakeScreen::type(std::string bytes) {
  // An empty string would be queued as a pause.
  if (!bytes.empty()) keys_.push_back(std::move(bytes));
}

std::string FakeScreen::text(int r) const {
  std::string t = row(r);
  // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

FakeScreen& program_screen() {
  static FakeScreen screen;
  platform::substitute_screen(&screen);
  return screen;
}

}  // namespace test
