// Code page 437: the character set of texts inside the box, and its way to and from UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The glyph a byte shows on the screen, as UTF-8 (1 shows as a smiling face, 0 as a blank).
std::string_view cp437_glyph(unsigned char byte);

// The byte for a Unicode character, where code page 437 has it.
std::optional<unsigned char> cp437_from_codepoint(char32_t codepoint);

// Names crossing into Linux: bytes below 128 stay as they are, the others become their glyphs.
std::string cp437_to_utf8(std::string_view cp437);

// Names read from Linux; nothing when a character has no code page 437 byte or the text is
// not valid UTF-8.
std::optional<std::string> utf8_to_cp437(std::string_view utf8);

// A text from Linux (a name, a command line, a message) in code page 437 where it has every
// character, else as it stands.
std::string linux_text_to_cp437(std::string_view utf8);

// Upper case as DOS has it: the ASCII letters and the accented small letters that have a
// capital in code page 437 ("\x81" u-umlaut becomes "\x9A"); every other byte as it is. Names
// are compared, and commands and switches recognised, in this form.
unsigned char cp437_upper(unsigned char byte);
std::string cp437_upper(std::string_view text);

// Decodes one UTF-8 character at the start of text: the code point and its length in bytes,
// or nothing for a malformed or incomplete sequence.
struct Utf8Char {
  char32_t codepoint = 0;
  std::size_t length = 0;
};
std::optional<Utf8Char> decode_utf8(std::string_view text);

}  // namespace platform
