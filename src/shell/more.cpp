// more: its input a screenful at a time on a terminal, waiting for a key between screens.
#include <string>

#include "builtins.h"
#include "terminal.h"

namespace shell {
namespace {

constexpr std::string_view more_prompt = "-- More --";
constexpr int tab_width = 8;

// How many rows of the window a line takes, wrapping at the window's width.
int rows_taken(std::string_view line, int columns) {
  int width = 0;
  for (const char c : line) {
    if (c == '\r' || c == '\n') continue;
    width = c == '\t' ? (width / tab_width + 1) * tab_width : width + 1;
  }
  if (width == 0) return 1;
  return (width + columns - 1) / columns;
}

}  // namespace

void more_command(Interpreter& shell, const Invocation& invocation) {
  std::string text;
  bool from_files = false;
  for (const Argument& argument : invocation.arguments) {
    if (argument.option) continue;
    std::string part;
    if (read_dos_file(shell, argument.text, part)) text += part;
    from_files = true;
  }
  if (!from_files) text = read_stream(invocation.streams.input);
  const Output out(invocation.streams.output);
  if (!out.terminal()) {
    out.write(text);
    return;
  }
  const WindowSize window = window_size(out.fd());
  const int page_rows = std::max(1, window.rows - 1);
  // Ctrl-C at the prompt, or Ctrl-Break at any time, breaks the paging off; whoever comes next
  // (the "pause" of the viewer) goes on.
  const BreakWatch break_key;
  int used = 0;
  std::string_view rest = text;
  bool waiting_possible = true;
  while (!rest.empty() && !break_key.requested()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(line.size());
    const int rows = rows_taken(line, window.columns);
    if (used > 0 && used + rows > page_rows && waiting_possible) {
      out.write(more_prompt);
      const KeyWait key = wait_for_key();
      out.write("\r" + std::string(more_prompt.size(), ' ') + "\r");
      if (key == KeyWait::Break) return;
      waiting_possible = key == KeyWait::Key;
      used = 0;
    }
    out.write(line);
    used += rows;
  }
}

}  // namespace shell
