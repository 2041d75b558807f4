// DOS file services on Linux: handles, reads and writes, deleting and renaming, with every
// failure thrown as the DOS error number it would have been.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class DosAccess { Read, Write, ReadWrite };

using DosHandle = int;

// Opens an existing file or a device name (NUL, CON, ...). A read-only file opened with write
// access fails with AccessDenied, for root too.
DosHandle dos_open(std::string_view dos_name, DosAccess access);
// Creates a file (or empties an existing one) with ordinary attributes.
DosHandle dos_create(std::string_view dos_name);
void dos_close(DosHandle handle);

// Reads up to size bytes; 0 at the end of the file.
std::size_t dos_read(DosHandle handle, void* buffer, std::size_t size);
// Writes with one call; returns the bytes written, fewer than asked when the disk is full.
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
// Renames new_name over target in one step: the target is either the old file or the new one,
// never half of either. A read-only target fails with AccessDenied.
void dos_replace(std::string_view new_name, std::string_view target);
// Fails with AccessDenied when the name is an existing read-only file, PathNotFound when a
// folder on the way is missing.
void dos_check_writable(std::string_view dos_name);

}  // namespace platform
