/*
 * Converts text between code page 437 and UTF-8 by way of one table of 256 code points. On the way
 * out, a byte of 128 or more picks its UTF-8 string from a list built once from that table; on the
 * way in, each character is decoded to a code point, which is then searched for in the table's
 * upper half. Upper-casing works on the bytes alone and needs neither.
 */
#include "cp437.h"

#include <array>

namespace platform {
namespace {

constexpr std::array<char32_t, 256> glyph_table = {
#include "cp437_table.inc"
};

// There is no four-byte branch, so every table entry has to stay below 0x10000. 0xE9 takes the
// two-byte branch and gives C3 A9.
std::string encode_utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

const std::array<std::string, 256>& glyph_texts() {
  // The views that cp437_glyph returns point into this array, which is built on the first call and
  // then lives until the program exits.
  static const std::array<std::string, 256> texts = [] {
    std::array<std::string, 256> t;
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = encode_utf8(glyph_table[i]);
    return t;
  }();
  return texts;
}

}  // namespace

std::string_view cp437_glyph(unsigned char byte) { return glyph_texts()[byte]; }

std::optional<unsigned char> cp437_from_codepoint(char32_t codepoint) {
  if (codepoint < 0x80) return static_cast<unsigned char>(codepoint);
  // The search leaves out the lower half, so a glyph that only a control byte shows gives nothing
  // instead of that control byte.
  for (std::size_t i = 0x80; i < glyph_table.size(); ++i) {
    if (glyph_table[i] == codepoint) return static_cast<unsigned char>(i);
  }
  return std::nullopt;
}

std::string cp437_to_utf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += cp437_glyph(byte);
    }
  }
  return out;
}

std::optional<Utf8Char> decode_utf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return Utf8Char{lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // Has to come before the loop, which would otherwise read past the end of a sequence cut short.
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each further byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 0x29 = 0xE9, length
    // 2.
    cp = (cp << 6) | (next & 0x3F);
  }
  return Utf8Char{cp, length};
}

unsigned char cp437_upper(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<unsigned char>(byte - 'a' + 'A');
  switch (byte) {
    case 0x81: return 0x9A;
    case 0x82: return 0x90;
    case 0x84: return 0x8E;
    case 0x86: return 0x8F;
    case 0x87: return 0x80;
    case 0x94: return 0x99;
    case 0xA4: return 0xA5;
    default: return byte;
  }
}

std::string cp437_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(cp437_upper(static_cast<unsigned char>(c)));
  return upper;
}

std::optional<std::string> utf8_to_cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const auto ch = decode_utf8(utf8);
    if (!ch) return std::nullopt;
    const auto byte = cp437_from_codepoint(ch->codepoint);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    utf8.remove_prefix(ch->length);
  }
  return out;
}

std::string linux_text_to_cp437(std::string_view utf8) {
  if (auto converted = utf8_to_cp437(utf8)) return *converted;
  return std::string(utf8);
}

}  // namespace platform
