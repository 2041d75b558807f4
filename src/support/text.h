// Texts: byte strings of code page 437 of at most max_text_length characters, positions from 1.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "number.h"

namespace support {

inline constexpr std::size_t max_text_length = 32750;

// Raises 15 when the text is longer than max_text_length.
void check_length(std::size_t length);

bool compare_text(std::string_view a, std::string_view b);  // equal?
std::string concat_text(std::string_view a, std::string_view b);
std::string upper_case(std::string_view text);
std::string trim_left(std::string_view text);
std::string trim_right(std::string_view text);
std::string left_text(std::string_view text, Ext count);
std::string mid_text(std::string_view text, Ext start, std::optional<Ext> length = std::nullopt);
Num find_text(Ext start, std::string_view text, std::string_view pattern);
std::string spaces(Ext count);

// A text of the system's characters (a name, a setting) in UTF-8, as a terminal shows it.
std::string text_as_utf8(std::string_view text);

}  // namespace support
