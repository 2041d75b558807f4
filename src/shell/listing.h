// Ordinary files of a DOS folder that match a pattern, as dir, for, del and "if exist" see them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

enum class Order { Folder, ByName, ByNameDescending };

// Names (code page 437, no folder part) of the ordinary files that match `pattern` in
// `dos_folder`; folders and hidden names are left out. So are, each with a message, names that
// could not be opened again as the file they name: names holding control bytes, which no line
// of a batch file or list file could carry, or a backslash, which would split them; DOS device
// names (con.red, NUL.x.red); and pipes, sockets and devices, which could block whoever reads
// them. A missing folder throws platform::DosFault.
std::vector<std::string> matching_files(std::string_view dos_folder, std::string_view pattern, Order order);

// The order of "dir /on": the name before its last "." first, then the extension, letters
// without regard to case.
bool dos_name_before(std::string_view a, std::string_view b);

// Whether a DOS name names an existing ordinary file (any, for a wildcard pattern) or a device.
bool file_exists(std::string_view dos_name);

}  // namespace shell
