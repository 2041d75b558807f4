// Sequential text files by number, deleting and renaming, over the DOS file services.
#pragma once

#include <string>
#include <string_view>

#include "number.h"

namespace support {

enum class FileMode { Input, Output, Append };

void file_open(int number, std::string_view name, FileMode mode);
void file_close(int number);
void file_close_all();
bool file_at_end(int number);
std::string file_read_line(int number);
std::string file_read_field(int number);
Num file_read_number(int number);
void file_write_text(int number, std::string_view text);
void file_write_number(int number, Num value);
void file_end_line(int number);
void delete_file(std::string_view name);
void rename_file(std::string_view old_name, std::string_view new_name);

// Puts a finished file in the place of another in one step, so that a reader finds either the
// old content or the new, never a part of either; a read-only target raises 75.
void replace_file(std::string_view new_name, std::string_view target);
// Raises what opening the name for output would raise for a read-only file or a missing folder,
// without touching the file.
void check_writable(std::string_view name);

// Removes a file if it is there, ignoring every failure: the clean-up after a failed write,
// while the failure is already on its way to a handler.
void discard_file(std::string_view name);

// The failure code of a DOS error number, by the system's table.
int code_for_dos_error(int dos_error);

}  // namespace support
