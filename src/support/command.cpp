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

// A child's standard error, cut into lines. The interpreter writes its messages in UTF-8, so a
// line that reads as UTF-8 of code page 437 characters shows as those; any other line shows
// its bytes as they are.
class ChildLines {
 public:
  void add(std::string_view bytes) {
    pending_ += bytes;
    for (std::size_t end = pending_.find_first_of("\r\n"); end != std::string::npos; end = pending_.find_first_of("\r\n")) {
      // A CR that may yet get its LF waits for the next piece.
      if (pending_[end] == '\r' && end + 1 == pending_.size()) return;
      std::size_t next = end + 1;
      if (pending_[end] == '\r' && pending_[next] == '\n') ++next;
      show(pending_.substr(0, next));
      pending_.erase(0, next);
    }
  }
  void finish() {
    const bool ended = !pending_.empty() && (pending_.back() == '\r' || pending_.back() == '\n');
    if (!pending_.empty()) show(ended ? pending_ : pending_ + "\r\n");
    pending_.clear();
  }

 private:
  static void show(const std::string& line) {
    write_child_line(platform::linux_text_to_cp437(line));
  }
  std::string pending_;
};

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
  if (!comspec) raise_failure(FailureCode::ImproperCall);
  // The interpreter gets the line as a DOS command tail: one argument "/C line", which it
  // takes as it stands, as COMMAND.COM takes the tail after its switch. The whole line goes:
  // our interpreter has no length limit, and a cut line would run another command than the
  // one composed. Any text fits in one argument, even at three bytes a character in UTF-8.
  if (line.size() > max_text_length) raise_failure(FailureCode::TextTooLong);
  std::vector<std::string> arguments;
  if (!line.empty()) arguments.push_back("/C " + platform::cp437_to_utf8(line));
  console_hand_over();
  int status = 0;
  // The interpreter's messages, and through it the simulators' (which quote a warrior's name
  // as it stands), reach the screen through the console, as glyphs at the system's position:
  // a stranger's bytes never become terminal commands, and never land on the report's rows.
  // Standard output stays the terminal, where "more" pages; the interpreter shows control
  // bytes there as glyphs itself.
  ChildLines lines;
  platform::Captured captured;
  captured.error = true;
  const auto take_back = [](const platform::DosFault&) -> std::optional<FailureCode> {
    console_take_back();
    return std::nullopt;
  };
  status = as_failure(
      {},
      [&] {
        return platform::run_program_captured(*comspec, arguments, {}, captured,
                                              [&lines](platform::ChildStream, std::string_view bytes) { lines.add(bytes); });
      },
      take_back);
  lines.finish();
  console_take_back();
  // The one status that is looked at: the interpreter could not write a file (a full disk).
  // It has said which and why; what it wrote is incomplete and must not be read as whole.
  if (status == platform::output_lost_status) raise_failure(FailureCode::DiskFull);
}

std::optional<std::string> environment_value(std::string_view name) { return platform::environment_value(name); }

}  // namespace support
