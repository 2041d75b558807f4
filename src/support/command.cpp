#include "command.h"

#include <string>
#include <vector>

#include "console.h"
#include "failure.h"
#include "files_private.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/process.h"
#include "text.h"

namespace support {
namespace {

// Characters that a DOS-style interpreter reads as more than part of a name: the blank and
// the tab end a word; | < > pipe and redirect; % brings in parameters and variables; a double
// quote groups; / starts a switch and + joins files for copy; , ; = are word separators for
// DOS and for "for" sets; ( ) bound a "for" set; & ^ ! are command separators and escapes of
// other interpreters a user may name in COMSPEC. Control bytes (CR, LF, byte 26) would end the
// line or the text. An empty name needs quotes too, or it would vanish as an argument.
bool needs_quotes(std::string_view name) {
  if (name.empty()) return true;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (std::string_view(" \"%|<>/+,;=()&^!").find(c) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string quote_name(std::string_view name) {
  if (!needs_quotes(name)) return std::string(name);
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void run_command(std::string_view line) {
  const auto comspec = platform::environment_value("COMSPEC");
  if (!comspec) raise_failure(5);
  // The interpreter gets the line as a DOS command tail: one argument "/C line", which it
  // takes as it stands, as COMMAND.COM takes the tail after its switch. The whole line goes:
  // our interpreter has no length limit, and a cut line would run another command than the
  // one composed. Any text fits in one argument, even at three bytes a character in UTF-8.
  if (line.size() > max_text_length) raise_failure(15);
  std::vector<std::string> arguments;
  if (!line.empty()) arguments.push_back("/C " + platform::cp437_to_utf8(line));
  console_hand_over();
  int status = 0;
  try {
    status = platform::run_program(*comspec, arguments);
  } catch (const platform::DosFault& fault) {
    console_take_back();
    raise_failure(code_for_dos_error(fault.error));
  }
  console_take_back();
  // The one status that is looked at: the interpreter could not write a file (a full disk).
  // It has said which and why; what it wrote is incomplete and must not be read as whole.
  if (status == platform::output_lost_status) raise_failure(61);
}

}  // namespace support
