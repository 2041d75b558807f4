// Sequential text files by number, deleting and renaming, over the DOS file services.
#pragma once

#include <cstdint>
#include <optional>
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
// The rest of a file opened for input, byte for byte, to its end or a byte 26: for a file read
// whole whose lines end in LF alone, which file_read_line would take as one line.
std::string file_read_rest(int number);
void file_write_text(int number, std::string_view text);
void file_write_number(int number, Num value);
void file_end_line(int number);
// The text and a line end, as batch and settings files are written.
void file_write_line(int number, std::string_view text);
// Reading what another program wrote, byte for byte: only an LF ends a line (a CR right
// before it belongs to the line end), byte 26 and every other byte are text, and only the end
// of the file ends it. A last line that stops at the end of the file without its LF has
// `ended` false: the file was cut there. Past the end a read fails with 62.
struct RawLine {
  std::string text;
  bool ended = true;
};
bool file_at_raw_end(int number);
RawLine file_read_raw_line(int number);
// The length in bytes of an open file; 0 for a device.
std::uint32_t file_length(int number);
void delete_file(std::string_view name);
void rename_file(std::string_view old_name, std::string_view new_name);

// Writing a file whole, as the settings file is written: output under `number` that goes to
// the file the name points to (symbolic links followed) and keeps that file's mode. Where the
// file's folder takes a new file, the output goes to a fresh one beside it that takes the
// file's place only at file_close_replacing, so that a failure part-way leaves the old content
// whole; elsewhere the file is written over in place. A read-only file raises 75 and stays as
// it was. Closed in any other way (a failure, the end of the program), the fresh file is
// removed and the old one stays.
void file_open_replacing(int number, std::string_view name);
void file_close_replacing(int number);

// Whether two names name one file as DOS names do (one folder, the last parts equal but for
// case), whether the file exists or not.
bool same_file_name(std::string_view a, std::string_view b);

// A lock that one process at a time holds, in a file of the given name: a second holder is
// refused for as long as the first lives, and what a killed holder left behind blocks nobody.
// Letting go deletes the file; a lock still held when the object goes is let go then.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // False when another process holds it; a file that cannot be made raises its code.
  bool take(std::string_view name);
  void release() noexcept;

 private:
  int handle_ = -1;
  std::string name_;
};

// A file the program wrote itself, read whole outside any handler: its bytes, or nothing when
// it is a device or cannot be opened or read.
std::optional<std::string> file_contents(std::string_view name);

}  // namespace support
