// What the end of the program needs from the file layer.
#pragma once

namespace support {

// Closes every open file, most recent first, ignoring any failure of the closing.
void close_all_files_quietly();

}  // namespace support
