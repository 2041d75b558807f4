// sort: the lines of a file or of standard input in text order, letters without regard to
// case; /r descending, /+n comparing from column n.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "builtins.h"
#include "platform/dos_names.h"
#include "terminal.h"

namespace shell {
namespace {

enum class Direction { Ascending, Descending };

struct SortOptions {
  Direction direction = Direction::Ascending;
  std::size_t column = 1;
};

// "/+n": the column, or nothing when n is not a number or has more digits than a line could
// ever reach.
std::optional<std::size_t> column_switch(const std::string& word) {
  constexpr std::size_t most_digits = 9;
  if (word.size() <= 2 || word[1] != '+') return std::nullopt;
  const std::string digits = word.substr(2);
  if (digits.size() > most_digits || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::size_t column = 0;
  for (const char c : digits) column = column * 10 + static_cast<std::size_t>(c - '0');
  return column;
}

bool read_switch(Interpreter& shell, const std::string& word, SortOptions& options) {
  if (platform::dos_names_equal(word, "/r")) {
    options.direction = Direction::Descending;
    return true;
  }
  if (const auto column = column_switch(word)) {
    options.column = std::max<std::size_t>(1, *column);
    return true;
  }
  shell.message("Invalid switch - " + word);
  return false;
}

int compare_from(std::string_view a, std::string_view b, std::size_t column) {
  a = a.size() >= column ? a.substr(column - 1) : std::string_view{};
  b = b.size() >= column ? b.substr(column - 1) : std::string_view{};
  return platform::dos_compare(a, b);
}

}  // namespace

void sort_command(Interpreter& shell, const Invocation& invocation) {
  SortOptions options;
  std::string file;
  bool has_file = false;
  for (const Argument& argument : invocation.arguments) {
    if (argument.option) {
      if (!read_switch(shell, argument.text, options)) return;
      continue;
    }
    file = argument.text;
    has_file = true;
  }
  std::string text;
  if (has_file && !read_dos_file(shell, file, text)) return;
  if (!has_file) text = read_stream(invocation.streams.input);
  std::vector<std::string_view> lines = text_lines(text);
  std::stable_sort(lines.begin(), lines.end(), [&](std::string_view a, std::string_view b) {
    const int order = compare_from(a, b, options.column);
    return options.direction == Direction::Ascending ? order < 0 : order > 0;
  });
  std::string sorted;
  sorted.reserve(text.size() + lines.size());
  for (const std::string_view line : lines) {
    sorted += line;
    sorted += "\r\n";
  }
  Output(invocation.streams.output).write(sorted);
}

}  // namespace shell
