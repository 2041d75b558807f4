// The built-in commands: one table of names and handlers, every handler of one signature.
#pragma once

#include <string_view>

#include "interpreter.h"

namespace shell {

using Handler = void (*)(Interpreter&, const Invocation&);

struct BuiltIn {
  std::string_view name;
  Handler handler = nullptr;
};

const BuiltIn* find_builtin(std::string_view name);

// Those with a file of their own.
void dir_command(Interpreter& shell, const Invocation& invocation);
void more_command(Interpreter& shell, const Invocation& invocation);
void sort_command(Interpreter& shell, const Invocation& invocation);

// Shared by the commands that read files: the whole text up to a byte 26, or nothing with the
// interpreter's message when the file cannot be read.
bool read_dos_file(Interpreter& shell, std::string_view dos_name, std::string& text);
std::string read_stream(int fd);
// Splits a text into its lines, without their ends (CR LF, or a lone LF).
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace shell
