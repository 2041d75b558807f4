// Keys taken from a keyboard buffer byte by byte: the bytes behind a key stay in the buffer.
#include "platform/keyboard.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>

#include "platform/descriptor.h"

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

// One byte at a time from a descriptor, told apart from a wait that ends without one. A pipe
// stands in for the terminal.
struct Pipe {
  Pipe() {
    int ends[2] = {-1, -1};
    EXPECT_EQ(::pipe(ends), 0);
    read_end = OwnedDescriptor(ends[0]);
    write_end = OwnedDescriptor(ends[1]);
  }
  void put(std::string_view bytes) const { write_all(write_end.get(), bytes); }
  OwnedDescriptor read_end{-1};
  OwnedDescriptor write_end{-1};
};

TEST(TerminalBytes, EachWaitEndsInWhatCameOfIt) {
  using namespace std::chrono_literals;
  Pipe input;
  Pipe wake;
  EXPECT_EQ(read_terminal_byte(input.read_end.get(), 0ms).result, TerminalRead::Timeout);
  input.put("ab");
  const TerminalByte first = read_terminal_byte(input.read_end.get(), 0ms, wake.read_end.get());
  EXPECT_EQ(first.result, TerminalRead::Byte);
  EXPECT_EQ(first.byte, 'a');
  // One byte a read: the next stays for the next reader.
  EXPECT_EQ(read_terminal_byte(input.read_end.get(), wait_forever).byte, 'b');
  wake.put("x");
  EXPECT_EQ(read_terminal_byte(input.read_end.get(), wait_forever, wake.read_end.get()).result, TerminalRead::Woken);
  input.write_end.close();
  EXPECT_EQ(read_terminal_byte(input.read_end.get(), wait_forever).result, TerminalRead::NoInput);
}

}  // namespace
}  // namespace platform
