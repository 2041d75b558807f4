/*
 * Waits for keys by joining a byte source to the decoder. read_key takes what the decoder already
 * holds before it asks for another byte, and the decoder's deadline, when there is one, replaces
 * the caller's wait. read_terminal_byte does a single poll and read and reports the outcome
 * without acting on it.
 */
#include "keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
      // Rounded up, so the wait does not end just short of the deadline, and kept from going
      // negative, which would mean waiting forever.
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
    // Asked before the deadline, so an interrupt also ends the wait inside an escape sequence.
    if (keyboard.interrupt_requested()) return std::nullopt;
    if (deadline) continue;  // the sequence has timed out now and decodes on the next round
    return std::nullopt;
  }
}

TerminalByte read_terminal_byte(int fd, std::chrono::milliseconds wait, int wake) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  const int ready = ::poll(fds, wake >= 0 ? 2 : 1, wait.count() < 0 ? -1 : static_cast<int>(wait.count()));
  if (ready < 0) return {errno == EINTR ? TerminalRead::Signal : TerminalRead::Timeout};
  if (ready == 0) return {TerminalRead::Timeout};
  if (fds[0].revents == 0) return {TerminalRead::Woken};
  // A hang-up with bytes still to read has POLLIN set as well, so those bytes are read first.
  if ((fds[0].revents & POLLIN) == 0) return {TerminalRead::NoInput};
  unsigned char byte = 0;
  const ssize_t got = ::read(fd, &byte, 1);
  if (got == 1) return {TerminalRead::Byte, byte};
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return {TerminalRead::Retry};
  return {got == 0 ? TerminalRead::Ended : TerminalRead::Failed};
}

}  // namespace platform
