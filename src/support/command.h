// Running one command line through the command interpreter that COMSPEC names.
#pragma once

#include <string_view>

namespace support {

// The first 124 characters of the line run as COMSPEC /C line; the call waits for the child
// and never reads its exit status. No COMSPEC raises 5, a COMSPEC that names no program 53.
void run_command(std::string_view line);

}  // namespace support
