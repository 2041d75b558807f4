// What the end of the program and the process runner need from the file layer.
#pragma once

#include "platform/dos_error.h"

namespace support {

// The failure code of a DOS error number, by the system's table.
int code_for_dos_error(platform::DosError error);

// Closes every open file, most recent first, ignoring any failure of the closing.
void close_all_files_quietly();

}  // namespace support
