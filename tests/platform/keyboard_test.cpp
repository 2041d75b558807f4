// Keys taken from a keyboard buffer byte by byte: the bytes behind a key stay in the buffer.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <deque>

namespace platform {
namespace {

class BufferScreen final : public Screen {
 public:
  std::deque<unsigned char> buffer;
  int reads = 0;

  int width() const override { return 80; }
  void clear() override {}
  void put(Position, unsigned char) override {}
  void scroll_window() override {}
  void show_cursor(Position) override {}
  void hide_cursor() override {}
  void flush(Position) override {}
  std::optional<unsigned char> read_byte(std::chrono::milliseconds) override {
    ++reads;
    if (buffer.empty()) return std::nullopt;
    const unsigned char byte = buffer.front();
    buffer.pop_front();
    return byte;
  }
  void discard_input() override { buffer.clear(); }
  bool interrupt_requested() const override { return false; }
  void hand_over(Position) override {}
  void take_back() override {}
  void restore(Position) override {}

  void type(std::string_view bytes) { buffer.insert(buffer.end(), bytes.begin(), bytes.end()); }
};

TEST(ReadKey, TakesOnlyTheBytesOfOneKey) {
  BufferScreen screen;
  KeyDecoder decoder;
  screen.type("\x1b[A3");
  EXPECT_EQ(read_key(screen, decoder, std::chrono::milliseconds{0}), scan_key(scan::up));
  EXPECT_EQ(screen.buffer.size(), 1u);
  EXPECT_EQ(read_key(screen, decoder, std::chrono::milliseconds{0}), "3");
  EXPECT_EQ(read_key(screen, decoder, std::chrono::milliseconds{0}), std::nullopt);
}

TEST(ReadKey, LoneEscComesAfterTheTimeout) {
  BufferScreen screen;
  KeyDecoder decoder;
  screen.type("\x1b");
  const auto start = KeyDecoder::Clock::now();
  EXPECT_EQ(read_key(screen, decoder, std::chrono::milliseconds{0}), "\x1b");
  EXPECT_GE(KeyDecoder::Clock::now() - start, lone_esc_timeout);
}

TEST(ReadKey, IgnoredBytesAreSkipped) {
  BufferScreen screen;
  KeyDecoder decoder;
  screen.type("\xe2\x82\xac" "x");
  EXPECT_EQ(read_key(screen, decoder, std::chrono::milliseconds{0}), "x");
}

TEST(ReadKey, NothingWaitingGivesNothing) {
  BufferScreen screen;
  KeyDecoder decoder;
  EXPECT_EQ(read_key(screen, decoder, std::chrono::milliseconds{0}), std::nullopt);
}

}  // namespace
}  // namespace platform
