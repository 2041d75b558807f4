/*
 * Carries out the interpreter's built-in commands and supplies the text reading behind them.
 * find_builtin looks a name up in a table whose functions take the interpreter and an Invocation:
 * the split arguments, the raw tail and the streams. Error messages go through the interpreter,
 * while normal output goes to the invocation's output stream. read_dos_file resolves a name and
 * reads it through read_stream, and text_lines cuts a text into lines.
 */
#include "builtins.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "listing.h"
#include "platform/descriptor.h"
#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "terminal.h"

namespace shell {
namespace {

constexpr char end_of_text = 26;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Reports the first switch only. Callers return at once on true, so a command line with a switch
// deletes or prints nothing, even for names before it.
bool refuses_switches(Interpreter& shell, const Invocation& invocation) {
  for (const Argument& argument : invocation.arguments) {
    if (!argument.option) continue;
    shell.message("Invalid switch - " + argument.text);
    return true;
  }
  return false;
}

void echo_command(Interpreter& shell, const Invocation& invocation) {
  // Asked about its output only when it writes: "echo off" at the head of every call of a
  // batch file writes nothing.
  const auto write = [&invocation](std::string_view text) { Output(invocation.streams.output).write(text); };
  const std::string_view tail = invocation.tail;
  const std::string_view state = shell.echo_on() ? "ECHO is on\r\n" : "ECHO is off\r\n";
  if (tail.empty()) {
    write(state);
    return;
  }
  // The character after "echo" only separates; "echo." and "echo:" print what follows.
  const std::string_view text = tail.substr(1);
  // Only after a blank do "on" and "off" set the state and does an empty text ask for it:
  // "echo.on" prints "on", and "echo." prints an empty line.
  if (is_blank(tail.front())) {
    const std::string word = trimmed(text);
    if (platform::dos_names_equal(word, "on") || platform::dos_names_equal(word, "off")) {
      shell.set_echo(platform::dos_names_equal(word, "on"));
      return;
    }
    if (word.empty()) {
      write(state);
      return;
    }
  }
  // Written untrimmed, so blanks beyond the single separator are kept.
  write(std::string(text) + "\r\n");
}

// Gives the names to delete, with the folder put back before each wildcard match so that the name
// can be used from the current folder. A missing file or a directory gives an empty list, and a
// DosFault from resolving the name is left to the caller.
std::vector<std::string> files_named(std::string_view dos_name) {
  const platform::SplitName split = platform::split_dos_name(dos_name);
  if (platform::has_wildcards(split.last)) {
    std::vector<std::string> names;
    for (const std::string& name : matching_files(split.folder, split.last, Order::Folder)) names.push_back(split.folder + name);
    return names;
  }
  const platform::HostPath found = platform::resolve_dos_name(dos_name);
  if (!found.exists || found.is_directory) return {};
  return {std::string(dos_name)};
}

void del_command(Interpreter& shell, const Invocation& invocation) {
  if (refuses_switches(shell, invocation)) return;
  if (invocation.arguments.empty()) {
    shell.message("Required parameter missing");
    return;
  }
  for (const Argument& argument : invocation.arguments) {
    std::vector<std::string> names;
    try {
      names = files_named(argument.text);
    } catch (const platform::DosFault&) {
      shell.message("Path not found");
      // Skips the empty-list test below, which would add a second message for the same argument.
      continue;
    }
    if (names.empty()) shell.message("File not found");
    // The list is complete before the first deletion, so deleting does not disturb the wildcard
    // search. A file that cannot be deleted is reported and the rest are still tried.
    for (const std::string& name : names) {
      try {
        platform::dos_delete(name);
      } catch (const platform::DosFault&) {
        shell.message("Access denied");
      }
    }
  }
}

void type_command(Interpreter& shell, const Invocation& invocation) {
  if (refuses_switches(shell, invocation)) return;
  if (invocation.arguments.empty()) {
    shell.message("Required parameter missing");
    return;
  }
  const Output out(invocation.streams.output);
  for (const Argument& argument : invocation.arguments) {
    std::string text;
    // On failure the next argument still gets its turn; read_dos_file has already given any
    // message there is.
    if (read_dos_file(shell, argument.text, text)) out.write(text);
  }
}

void pause_command(Interpreter&, const Invocation& invocation) {
  const Output out(invocation.streams.output);
  out.write("Press any key to continue . . . ");
  wait_for_key();
  out.write("\r\n");
}

void rem_command(Interpreter&, const Invocation&) {}

void goto_command(Interpreter& shell, const Invocation& invocation) {
  if (invocation.arguments.empty()) {
    shell.message("Label not found");
    return;
  }
  shell.go_to(invocation.arguments.front().text);
}

// Builds a new invocation with the first argument as the command name and the others as its
// arguments, on the same streams.
void call_command(Interpreter& shell, const Invocation& invocation) {
  if (invocation.arguments.empty()) return;
  Invocation called;
  called.name = invocation.arguments.front().text;
  called.arguments.assign(invocation.arguments.begin() + 1, invocation.arguments.end());
  called.streams = invocation.streams;
  // What follows the called command's name, for "call echo ...".
  std::string_view tail = invocation.tail;
  while (!tail.empty() && is_blank(tail.front())) tail.remove_prefix(1);
  while (!tail.empty() && !is_blank(tail.front())) tail.remove_prefix(1);
  // The separator stays in front: "call echo a b" has the tail " echo a b", which is cut to " a
  // b", the form echo_command expects.
  called.tail = std::string(tail);
  shell.dispatch(called, CallMode::Call);
}

void exit_command(Interpreter& shell, const Invocation&) { shell.leave(); }

constexpr std::array builtins{
    BuiltIn{"call", call_command}, BuiltIn{"del", del_command},     BuiltIn{"dir", dir_command},
    BuiltIn{"echo", echo_command}, BuiltIn{"erase", del_command},   BuiltIn{"exit", exit_command},
    BuiltIn{"goto", goto_command}, BuiltIn{"more", more_command},   BuiltIn{"pause", pause_command},
    BuiltIn{"rem", rem_command},   BuiltIn{"sort", sort_command},   BuiltIn{"type", type_command},
};

}  // namespace

// The result points into the constant table, so it stays valid and is not the caller's to free;
// null means no built-in has this name.
const BuiltIn* find_builtin(std::string_view name) {
  for (const BuiltIn& builtin : builtins) {
    if (platform::dos_names_equal(builtin.name, name)) return &builtin;
  }
  return nullptr;
}

// Reads until end of input or byte 26, leaving the descriptor open. A read error ends the text
// like end of input, so the caller gets what had arrived and cannot tell the two apart.
std::string read_stream(int fd) {
  std::string text;
  std::array<char, 65536> buffer{};
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A signal can interrupt a read before any data came; that is no end of input, so it is tried
    // again.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    const std::size_t end = chunk.find(end_of_text);
    // Without byte 26, end is npos and the whole chunk is taken; with it, that byte and everything
    // after it are dropped.
    text += chunk.substr(0, end);
    if (end != std::string_view::npos) break;
  }
  return text;
}

bool read_dos_file(Interpreter& shell, std::string_view dos_name, std::string& text) {
  if (const auto device = platform::dos_device(dos_name)) {
    text.clear();
    // NUL reads as an empty file. Other devices fail without a message, unlike the failures below.
    return *device == platform::DosDevice::Nul;
  }
  platform::HostPath found;
  try {
    found = platform::resolve_dos_name(dos_name);
  } catch (const platform::DosFault&) {
    shell.message("Path not found - " + std::string(dos_name));
    return false;
  }
  if (!found.exists) {
    shell.message("File not found - " + std::string(dos_name));
    return false;
  }
  int fd = -1;
  try {
    // A directory is not opened, and a failed open is swallowed, so both leave fd at -1 and share
    // the message below.
    if (!found.is_directory) fd = platform::host_open_for_reading(found.path);
  } catch (const platform::DosFault&) {
  }
  if (fd < 0) {
    shell.message("Access denied - " + std::string(dos_name));
    return false;
  }
  const platform::OwnedDescriptor owned(fd);
  text = read_stream(owned.get());
  return true;
}

// The lines are views into the caller's text, which must outlive them unchanged. "a\r\n\nb" gives
// "a", an empty line and "b"; a line end at the very end adds no further line, and an empty text
// gives none.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace shell
