// Keys from the bytes a terminal sends: a pure decoder, given the time explicitly, so that a
// lone Esc can be told from the start of an escape sequence.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// How long an Esc waits for the rest of an escape sequence before it counts as the Esc key.
inline constexpr std::chrono::milliseconds lone_esc_timeout{50};

// A key as the console reports it: one character (a character code), or code 0 and a PC scan
// code for a key without one.
using Key = std::string;

// The PC scan codes of the keys a terminal sends as escape sequences.
namespace scan {
inline constexpr unsigned char up = 0x48, down = 0x50, left = 0x4B, right = 0x4D;
inline constexpr unsigned char home = 0x47, end = 0x4F, page_up = 0x49, page_down = 0x51;
inline constexpr unsigned char insert = 0x52, del = 0x53;
inline constexpr unsigned char f1 = 0x3B, f10 = 0x44, f11 = 0x85, f12 = 0x86;
}  // namespace scan

Key scan_key(unsigned char scan_code);

// The scan code of a letter's key ("a" or "A"), for Alt and a letter; nothing for a non-letter.
std::optional<unsigned char> letter_scan_code(char letter);

enum class Decoded { Key, Ignored, Incomplete };

struct DecodeStep {
  Decoded kind = Decoded::Incomplete;
  Key key;                  // for Decoded::Key
  std::size_t length = 0;   // bytes taken from the front (0 for Decoded::Incomplete)
};

// The first key at the front of bytes (which must not be empty). Incomplete: the bytes are the
// start of a longer sequence. With timed_out the sequence is cut short for good and decodes as
// what it is: a lone Esc is the Esc key, Esc "O" is Alt+O, anything else unfinished is ignored.
DecodeStep decode_first(std::string_view bytes, bool timed_out);

// Bytes come in as they arrive and keys go out; an unfinished sequence waits until no byte
// has come for the timeout.
class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  KeyDecoder() = default;
  explicit KeyDecoder(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  void feed(std::string_view bytes, Clock::time_point now);
  std::optional<Key> next_key(Clock::time_point now);

  // When the unfinished sequence at the front times out; nothing when none waits.
  std::optional<Clock::time_point> deadline() const;
  bool holds_bytes() const { return !pending_.empty(); }
  void clear() { pending_.clear(); }

 private:
  std::chrono::milliseconds timeout_ = lone_esc_timeout;
  std::string pending_;
  Clock::time_point last_byte_at_{};
};

}  // namespace platform
