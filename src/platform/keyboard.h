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

}  // namespace platform
