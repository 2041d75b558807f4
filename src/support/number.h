// Numbers as the system holds them: every variable single precision, every intermediate in the
// x87 extended format, and the texts numbers become and come from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace support {

using Num = float;        // a variable
using Ext = long double;  // an intermediate result

// Rounds an intermediate to single precision for storing it in a variable. A value too large
// raises 6, one that is not a number raises 5; the variable, assigned from the result, then
// keeps its old value.
Num store(Ext value);

// Division as the system's arithmetic does it: dividing by zero (0 / 0 too) raises 11.
Ext divide(Ext dividend, Ext divisor);

// A number used as a count or a position: rounded to nearest (ties to even), 6 outside
// -32768..32767.
int to_whole(Ext value);

enum class NumberForm { Single, Double };  // 7 or 15 significant digits

// The sign character (a blank or "-") and the digits; 6 when the value is not finite.
std::string number_text(Ext value, NumberForm form = NumberForm::Single);
// A number written to the screen or a file: number_text with one blank after it.
std::string render_number(Num value);

// Never fails: text that is not a number reads as 0.
Ext parse_number(std::string_view text);

Ext floor_number(Ext value);

}  // namespace support
