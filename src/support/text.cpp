/*
 * Cuts, joins, searches and converts byte strings. Counts and positions pass through to_whole
 * first, so a fraction rounds (2.5 gives 2) and a number outside its range fails before any text
 * is touched. Positions count from 1 outside and from 0 inside; the cutting functions take views
 * and return new strings.
 */
#include "text.h"

#include "failure.h"
#include "platform/cp437.h"

namespace support {

void check_length(std::size_t length) {
  if (length > max_text_length) raise_failure(FailureCode::TextTooLong);
}

bool compare_text(std::string_view a, std::string_view b) { return a == b; }

// The sum is checked before anything is built: 32750 characters in all pass, 32751 raise.
std::string concat_text(std::string_view a, std::string_view b) {
  check_length(a.size() + b.size());
  std::string joined;
  joined.reserve(a.size() + b.size());
  joined.append(a);
  joined.append(b);
  return joined;
}

std::string upper_case(std::string_view text) { return platform::cp437_upper(text); }

std::string trim_left(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first));
}

std::string trim_right(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  if (last == std::string_view::npos) return {};
  return std::string(text.substr(0, last + 1));
}

// A count beyond the end gives the whole text, since substr stops there.
std::string left_text(std::string_view text, Ext count) {
  const int n = to_whole(count);
  if (n < 0) raise_failure(FailureCode::ImproperCall);
  return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

// A negative length raises even when start lies past the end. For "ABCDE", 2 and 3 the offset is 1
// and the result "BCD".
std::string mid_text(std::string_view text, Ext start, std::optional<Ext> length) {
  std::optional<int> len;
  if (length) {
    len = to_whole(*length);
    if (*len < 0) raise_failure(FailureCode::ImproperCall);
  }
  const int from = to_whole(start);
  if (from < 1) raise_failure(FailureCode::ImproperCall);
  const auto offset = static_cast<std::size_t>(from - 1);
  // Needed before substr, which throws when the offset exceeds the size.
  if (offset >= text.size()) return {};
  if (!len) return std::string(text.substr(offset));
  return std::string(text.substr(offset, static_cast<std::size_t>(*len)));
}

Num find_text(Ext start, std::string_view text, std::string_view pattern) {
  const int from = to_whole(start);
  if (from < 1) raise_failure(FailureCode::ImproperCall);
  if (text.empty()) return 0;
  const auto offset = static_cast<std::size_t>(from - 1);
  if (offset >= text.size()) return 0;
  // Reached only with start inside the text, so an empty pattern is found at start itself.
  if (pattern.empty()) return static_cast<Num>(from);
  const auto found = text.find(pattern, offset);
  if (found == std::string_view::npos) return 0;
  return static_cast<Num>(found + 1);
}

// -1 and 32751 both raise TextTooLong; 40000 already fails in to_whole.
std::string spaces(Ext count) {
  const int n = to_whole(count);
  if (n < 0 || n > static_cast<int>(max_text_length)) raise_failure(FailureCode::TextTooLong);
  return std::string(static_cast<std::size_t>(n), ' ');
}

std::string text_as_utf8(std::string_view text) { return platform::cp437_to_utf8(text); }

}  // namespace support
