// sort: the lines of a file or of standard input in text order, letters without regard to
// case; /r descending, /+n comparing from column n.
#include <algorithm>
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

bool read_switch(Interpreter& shell, const std::string& word, SortOptions& options) {
  if (platform::dos_names_equal(word, "/r")) {
    options.direction = Direction::Descending;
    return true;
  }
  if (word.size() > 2 && word[1] == '+' && word.find_first_not_of("0123456789", 2) == std::string::npos) {
    options.column = std::max<std::size_t>(1, std::stoul(word.substr(2)));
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
