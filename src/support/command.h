// Running one command line through the command interpreter that COMSPEC names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace support {

// The whole line runs as COMSPEC /C line; the call waits for the child. Its exit status counts
// only when it says that the interpreter's output could not be written (a full disk): that
// raises 61, so that no file the command left cut is read as whole. No COMSPEC raises 5, a
// COMSPEC that names no program 53, a line longer than any text 15.
void run_command(std::string_view line);

// A file or folder name as one word of a command or batch line: the name itself when nothing
// in it can be read as syntax, else the name in double quotes (a double quote inside doubled).
std::string quote_name(std::string_view name);

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> environment_value(std::string_view name);

}  // namespace support
