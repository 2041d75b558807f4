// DOS file services on Linux: handles, reads and writes, deleting and renaming, with every
// failure thrown as the DOS error number it would have been.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos_names.h"

namespace platform {

enum class DosAccess { Read, Write, ReadWrite };

using DosHandle = int;

// Opens an existing file or a device name (NUL, CON, ...). A read-only file opened with write
// access fails with AccessDenied, for root too. Any name but a device name must be an ordinary
// file: a pipe, a device or a folder fails at once with AccessDenied and not_a_file_cause,
// without waiting for a pipe's other end. The same holds for every open below.
DosHandle dos_open(std::string_view dos_name, DosAccess access);
// Opens a device: NUL is /dev/null, CON the terminal (/dev/tty) or, with no terminal, a copy
// of standard input for reading and of standard output for writing. The others fail with
// BadUnit.
DosHandle dos_open_device(DosDevice device, DosAccess access);
// Creates a file (or empties an existing one) with ordinary attributes. A symbolic link under
// the name is removed first, never followed, and the file is made afresh in its place.
DosHandle dos_create(std::string_view dos_name);
void dos_close(DosHandle handle);

// The same for a Linux path, for the interpreter's redirections: written from its start (the
// file emptied) or appended to, an ordinary file of the folder, created when missing; a link
// under the name is removed and never followed. A read-only file fails with AccessDenied, for
// root too.
enum class WriteStart { Empty, AtEnd };
DosHandle host_open_for_writing(const std::string& path, WriteStart start);
// An ordinary file to read (through links, as reading cannot carry anything out).
DosHandle host_open_for_reading(const std::string& path);

// Reads up to size bytes; 0 at the end of the file.
std::size_t dos_read(DosHandle handle, void* buffer, std::size_t size);
// Writes all of the bytes; a full disk (WriteFault) or any other failure throws, with the
// cause in words, and the bytes of the call count as not written.
std::size_t dos_write(DosHandle handle, const void* data, std::size_t size);
void dos_seek(DosHandle handle, std::uint32_t offset);
// Cuts the file at the given length, as a write of zero bytes does on DOS.
void dos_truncate(DosHandle handle, std::uint32_t length);
std::uint32_t dos_file_length(DosHandle handle);
bool dos_is_device(DosHandle handle);
// A device that never has input waiting and reports its end at once (NUL).
bool dos_device_at_end(DosHandle handle);

// Deletes one ordinary file; a read-only one fails with AccessDenied, for root too.
void dos_delete(std::string_view dos_name);
// Renames a file; an existing new name is never replaced (AccessDenied).
void dos_rename(std::string_view old_name, std::string_view new_name);
// Writing a file whole where a user may have set it up: the name is followed through symbolic
// links to the file it points to. What is written goes to a fresh file of its own beside that
// file, with the file's mode, and takes its place in one step when it is finished. Where that
// cannot be done (the folder takes no new file; the file has more than one name, or another
// owner, which a new file would not keep) the file itself is written over in place. A
// read-only file fails with AccessDenied.
struct DosReplacement {
  DosHandle handle = -1;
  std::string fresh_path;   // the fresh file; empty when writing in place
  std::string target_path;  // the file it replaces
};
DosReplacement dos_begin_replacement(std::string_view dos_name);
// Closes the handle and puts the fresh file in the target's place.
void dos_finish_replacement(const DosReplacement& replacement);
// Closes the handle and removes the fresh file, leaving the target as it was.
void dos_abandon_replacement(const DosReplacement& replacement) noexcept;

// A lock that one process at a time holds, kept in a file of the given name (created when it is
// missing). The kernel drops it when its holder ends, however that ends, so a file that a killed
// holder left behind never blocks the next one. Nothing when another live process holds it.
// The programs this process starts inherit the lock: it lasts until the last of them ends.
std::optional<DosHandle> dos_take_lock(std::string_view dos_name);
// Deletes the lock's file and lets the lock go, in that order, so that nobody takes a lock on a
// file that is about to disappear. Never fails: a file that will not go is left to the next run.
void dos_release_lock(DosHandle handle, std::string_view dos_name) noexcept;

}  // namespace platform
