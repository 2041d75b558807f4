// Keys from a keyboard buffer, a screen's or a terminal's: bytes taken one by one, only as far
// as the next key needs, so that the keys behind it stay waiting in the buffer.
#pragma once

#include <chrono>
#include <optional>

#include "key_decoder.h"
#include "terminal.h"

namespace platform {

inline constexpr std::chrono::milliseconds wait_forever{-1};

// The next key, waiting up to `wait` for it (wait_forever: until a key comes). Nothing when no
// key came in time, or the wait was interrupted. The rest of an escape sequence is waited for
// up to the decoder's timeout whatever `wait` says.
std::optional<Key> read_key(KeyboardBytes& keyboard, KeyDecoder& decoder, std::chrono::milliseconds wait);

// One wait with poll for a byte of a terminal, up to `wait` (without limit when negative), and
// the read of that one byte; what came of it, for each reader's own rules on signals and on a
// terminal that has gone. `wake`, when not negative, is a second descriptor whose input ends
// the wait (a signal handler writes to it).
enum class TerminalRead {
  Byte,     // `byte` came
  Timeout,  // nothing in time (or poll could not wait)
  Signal,   // a signal interrupted the wait
  Woken,    // the wake descriptor has input; the terminal has none
  NoInput,  // the terminal has hung up or failed, and holds nothing to read
  Retry,    // the read was interrupted or found nothing after all
  Ended,    // the read found the end of the input
  Failed,   // the read failed
};
struct TerminalByte {
  TerminalRead result = TerminalRead::Timeout;
  unsigned char byte = 0;
};
TerminalByte read_terminal_byte(int fd, std::chrono::milliseconds wait, int wake = -1);

}  // namespace platform
