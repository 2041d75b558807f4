#include "keyboard.h"

#include <algorithm>

namespace platform {

std::optional<Key> read_key(KeyboardBytes& keyboard, KeyDecoder& decoder, std::chrono::milliseconds wait) {
  using namespace std::chrono;
  using Clock = KeyDecoder::Clock;
  const Clock::time_point start = Clock::now();
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (auto key = decoder.next_key(now)) return key;
    const auto deadline = decoder.deadline();
    milliseconds byte_wait = wait_forever;
    if (deadline) {
      byte_wait = std::max(milliseconds{0}, ceil<milliseconds>(*deadline - now));
    } else if (wait >= milliseconds{0}) {
      byte_wait = std::max(milliseconds{0}, wait - duration_cast<milliseconds>(now - start));
    }
    const auto byte = keyboard.read_byte(byte_wait);
    if (byte) {
      const char c = static_cast<char>(*byte);
      decoder.feed(std::string_view(&c, 1), Clock::now());
      continue;
    }
    if (keyboard.interrupt_requested()) return std::nullopt;
    if (deadline) continue;  // the sequence has timed out now and decodes on the next round
    return std::nullopt;
  }
}

}  // namespace platform
