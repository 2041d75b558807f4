// What the two faces print goes out as a DOS program's text does: every line ends in CR LF.
// The benchmark reads the simulator's output with DOS's line rule, in which only a CR ends a
// line, so a bare LF would run a battle's two result lines together.
#pragma once

#include <string>
#include <string_view>

namespace quorvane::mars {

inline std::string dos_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace quorvane::mars
