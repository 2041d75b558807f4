/*
 * Decodes terminal input into keys, one step at a time. decode_first looks at the first byte and
 * hands escape sequences to the CSI and SS3 decoders and bytes from 0x80 up to the UTF-8 decoder;
 * each answers with a key, bytes to skip, or a request for more. KeyDecoder keeps the bytes not
 * yet used: feed appends them, and next_key erases what each step took until a key comes out or
 * the front is unfinished. A step that is not Incomplete takes at least one byte, which is what
 * ends that loop.
 */
#include "key_decoder.h"

#include <algorithm>
#include <array>

#include "cp437.h"

namespace platform {
namespace {

constexpr unsigned char esc = 0x1B;

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

DecodeStep key_step(Key key, std::size_t length) { return {Decoded::Key, std::move(key), length}; }
DecodeStep ignored(std::size_t length) { return {Decoded::Ignored, {}, length}; }
// The defaults of DecodeStep already say this: Incomplete, with no bytes taken.
DecodeStep incomplete() { return {}; }

DecodeStep scan_step(unsigned char scan_code, std::size_t length) {
  return key_step(scan_key(scan_code), length);
}

// The key of a CSI "~" sequence by its first parameter (xterm, VT220, the Linux console).
std::optional<unsigned char> tilde_scan_code(int parameter) {
  switch (parameter) {
    case 1:
    case 7: return scan::home;
    case 2: return scan::insert;
    case 3: return scan::del;
    case 4:
    case 8: return scan::end;
    case 5: return scan::page_up;
    case 6: return scan::page_down;
    // F11 and F12 do not follow F10 in the scan codes, so the ranges below cannot cover them.
    case 23: return scan::f11;
    case 24: return scan::f12;
    default: break;
  }
  // The numbers skip 16, hence two ranges: 15 gives 0x3B + 4 = 0x3F (F5), and 21 gives 0x3B + 5 +
  // 4 = 0x44 (F10).
  if (parameter >= 11 && parameter <= 15) return static_cast<unsigned char>(scan::f1 + parameter - 11);
  if (parameter >= 17 && parameter <= 21) return static_cast<unsigned char>(scan::f1 + 5 + parameter - 17);
  return std::nullopt;
}

// Keys whose sequences end in a letter, after CSI or SS3; modifiers are not told apart.
std::optional<unsigned char> final_scan_code(unsigned char final_byte) {
  switch (final_byte) {
    case 'A': return scan::up;
    case 'B': return scan::down;
    case 'C': return scan::right;
    case 'D': return scan::left;
    case 'H': return scan::home;
    case 'F': return scan::end;
    case 'P': return scan::f1;
    case 'Q': return static_cast<unsigned char>(scan::f1 + 1);
    case 'R': return static_cast<unsigned char>(scan::f1 + 2);
    case 'S': return static_cast<unsigned char>(scan::f1 + 3);
    case 'Z': return 0x0F;  // Shift+Tab
    default: return std::nullopt;
  }
}

// bytes start with Esc "[".
DecodeStep decode_csi(std::string_view bytes, bool timed_out) {
  // The Linux console's F1 to F5: Esc "[[" and "A" to "E".
  if (bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() == 3) return timed_out ? ignored(3) : incomplete();
    const auto final_byte = static_cast<unsigned char>(bytes[3]);
    if (final_byte >= 'A' && final_byte <= 'E') return scan_step(static_cast<unsigned char>(scan::f1 + final_byte - 'A'), 4);
    return ignored(4);
  }
  std::size_t i = 2;
  // Stays -1 when no digit leads, which matches no key, so a bare Esc "[~" is ignored.
  int first_parameter = -1;
  bool in_first = true;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // Parameters and separators lie in 0x20 to 0x3F; the first byte outside ends the scan. Esc
    // "[15;5~" stops at "~" with i = 6 and first_parameter = 15, so it is F5 with length 7.
    if (c < 0x20 || c > 0x3F) break;
    if (c >= '0' && c <= '9' && in_first) {
      first_parameter = (first_parameter < 0 ? 0 : first_parameter) * 10 + (c - '0');
      // The cap keeps a long run of digits from overflowing the int; 9999 is no key's number
      // either.
      if (first_parameter > 9999) first_parameter = 9999;
    } else {
      in_first = false;
    }
    ++i;
  }
  if (i == bytes.size()) return timed_out ? ignored(i) : incomplete();
  const auto final_byte = static_cast<unsigned char>(bytes[i]);
  if (final_byte < 0x40 || final_byte > 0x7E) return ignored(i);  // broken off; the byte goes on alone
  const std::size_t length = i + 1;
  if (final_byte == '~') {
    const auto code = tilde_scan_code(first_parameter);
    return code ? scan_step(*code, length) : ignored(length);
  }
  const auto code = final_scan_code(final_byte);
  return code ? scan_step(*code, length) : ignored(length);
}

// bytes start with Esc "O".
DecodeStep decode_ss3(std::string_view bytes, bool timed_out) {
  // "O" is a letter, so the optional holds a value here (0x18).
  if (bytes.size() == 2) return timed_out ? scan_step(*letter_scan_code('O'), 2) : incomplete();
  const auto code = final_scan_code(static_cast<unsigned char>(bytes[2]));
  return code ? scan_step(*code, 3) : ignored(3);
}

DecodeStep decode_escape(std::string_view bytes, bool timed_out) {
  if (bytes.size() == 1) return timed_out ? key_step(Key(1, '\x1B'), 1) : incomplete();
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (second == '[') return decode_csi(bytes, timed_out);
  // Tested before the letters, since "O" is one too and would be taken for Alt+O at once.
  if (second == 'O') return decode_ss3(bytes, timed_out);
  if (is_letter(second)) return scan_step(*letter_scan_code(static_cast<char>(second)), 2);
  // Only the Esc is taken, without waiting: Esc Esc "[A" gives the Esc key, then Up.
  return key_step(Key(1, '\x1B'), 1);  // an Esc, and the next byte is a key of its own
}

// The length of a sequence from the high bits of its lead byte: 0xE2 & 0xF0 is 0xE0, so 3. A
// continuation byte or 0xF8 and above gives 0, and the caller skips that one byte.
std::size_t utf8_length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

DecodeStep decode_utf8_key(std::string_view bytes, bool timed_out) {
  const std::size_t length = utf8_length(static_cast<unsigned char>(bytes[0]));
  if (length == 0) return ignored(1);
  const std::size_t present = std::min(length, bytes.size());
  for (std::size_t i = 1; i < present; ++i) {
    // Checked before asking for more, so a broken sequence does not wait for the timeout. The byte
    // that broke it is left in place: 0xC3 "A" drops 0xC3, and "A" is the next key.
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return ignored(i);
  }
  if (present < length) return timed_out ? ignored(present) : incomplete();
  const auto ch = decode_utf8(bytes.substr(0, length));
  // An ASCII code spelled in several bytes is not accepted as a key.
  if (!ch || ch->codepoint < 0x80) return ignored(length);
  if (const auto byte = cp437_from_codepoint(ch->codepoint)) return key_step(Key(1, static_cast<char>(*byte)), length);
  // The glyphs the control codes show as ("☺" for 1) stand for those codes.
  const std::string_view glyph = bytes.substr(0, length);
  // Tries 1 to 31, then jumps to 127, the other control code.
  for (unsigned code = 1; code < 128; code = code == 31 ? 127 : code + 1) {
    if (cp437_glyph(static_cast<unsigned char>(code)) == glyph) return key_step(Key(1, static_cast<char>(code)), length);
  }
  return ignored(length);
}

}  // namespace

Key scan_key(unsigned char scan_code) {
  // Built by length, as the leading zero is part of the key: Up is the two characters 0 and 0x48.
  Key key(2, '\0');
  key[1] = static_cast<char>(scan_code);
  return key;
}

std::optional<unsigned char> letter_scan_code(char letter) {
  // The PC keyboard's letter keys, "A" to "Z".
  static constexpr std::array<unsigned char, 26> codes = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  // Both cases share one entry: "q" and "Q" are index 16, 0x10.
  if (letter >= 'a' && letter <= 'z') return codes[static_cast<std::size_t>(letter - 'a')];
  if (letter >= 'A' && letter <= 'Z') return codes[static_cast<std::size_t>(letter - 'A')];
  return std::nullopt;
}

DecodeStep decode_first(std::string_view bytes, bool timed_out) {
  if (bytes.empty()) return incomplete();
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == esc) return decode_escape(bytes, timed_out);
  if (first == 127) return key_step(Key(1, '\b'), 1);  // the Backspace key sends DEL
  if (first < 0x80) return key_step(Key(1, static_cast<char>(first)), 1);
  return decode_utf8_key(bytes, timed_out);
}

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
  // An empty feed must not move last_byte_at_, or it would put off the timeout of a waiting Esc.
  if (bytes.empty()) return;
  pending_.append(bytes);
  last_byte_at_ = now;
}

std::optional<Key> KeyDecoder::next_key(Clock::time_point now) {
  const bool timed_out = now >= last_byte_at_ + timeout_;
  while (!pending_.empty()) {
    DecodeStep step = decode_first(pending_, timed_out);
    if (step.kind == Decoded::Incomplete) return std::nullopt;
    // Erased before the key is returned, so the next call starts at the byte behind it; ignored
    // bytes go the same way and the loop tries again.
    pending_.erase(0, step.length);
    if (step.kind == Decoded::Key) return std::move(step.key);
  }
  return std::nullopt;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  if (pending_.empty()) return std::nullopt;
  // Decoded as if time had not run out, only to see whether the front is unfinished. A complete
  // key waiting there gives no deadline, so next_key is to be called first.
  if (decode_first(pending_, false).kind != Decoded::Incomplete) return std::nullopt;
  return last_byte_at_ + timeout_;
}

}  // namespace platform
