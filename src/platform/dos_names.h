// DOS names on a Linux file system: "\" and "/" both separate, every part is matched
// case-insensitively, and names are code page 437 inside the box and UTF-8 outside it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// DOS device names, recognised in any folder and with any extension ("nul", "x\NUL.TXT").
enum class DosDevice { Nul, Con, Aux, Prn, Lpt, Com };
std::optional<DosDevice> dos_device(std::string_view dos_name);

struct HostPath {
  std::string path;           // the Linux path, UTF-8
  bool exists = false;        // the last part names an existing entry
  bool is_directory = false;  // ... and that entry is a folder
};

// Finds the Linux path of a DOS name, relative to the current folder. A folder on the way that
// is missing (or a drive part, which the box has none of) throws PathNotFound. A last part that
// does not exist gives exists == false and the name a new file of that name gets: all lower
// case when the text has no lower-case letter, else as given. A name that holds a NUL byte
// names nothing Linux could find, and throws FileNotFound.
HostPath resolve_dos_name(std::string_view dos_name);

// The folder part and the last part of a DOS name ("a\b\*.red" gives "a\b\" and "*.red").
struct SplitName {
  std::string folder;
  std::string last;
};
SplitName split_dos_name(std::string_view dos_name);

// DOS wildcards: "*" any run of characters, "?" any one; letters match in either case;
// "*.*" matches every name.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);
bool has_wildcards(std::string_view name);

struct DosDirEntry {
  std::string name;  // code page 437
  bool is_directory = false;
  bool read_only = false;
  bool is_special = false;  // neither a folder nor a regular file: a pipe, a socket, a device
};

// The entries of a DOS folder whose names match a pattern, in the order the folder gives them,
// hidden names (a leading ".") left out. A name that code page 437 cannot hold is left out
// with a message on standard error. A missing folder throws PathNotFound.
std::vector<DosDirEntry> list_dos_directory(std::string_view dos_folder, std::string_view pattern);

// Whether a DOS name has a folder or drive part ("\", "/" or ":" in it).
bool has_separator(std::string_view name);

// A Linux folder's entries by the DOS form of their names (code page 437, upper case), each to
// its Linux name; of names equal but for case, the first the folder lists. A name that code
// page 437 cannot hold is not there. A folder that cannot be read has none.
using FoldedEntries = std::unordered_map<std::string, std::string>;
FoldedEntries folded_entries(const std::string& folder);

// The Linux name of the entry of a Linux folder ("" is the current one) that a one-part DOS
// name names: the exact name where it exists, else the one equal to it but for case. Only
// when the exact name is missing are the folder's entries asked for: from `entries` (a cache
// of them) when given, else read now.
using EntrySource = std::function<const FoldedEntries&()>;
std::optional<std::string> folder_entry(const std::string& folder, std::string_view dos_part,
                                        const EntrySource& entries = {});

// Names compare equal when they are equal in upper case (cp437_upper).
bool dos_names_equal(std::string_view a, std::string_view b);
// Orders two texts byte by byte in upper case, a shorter text before a longer one it begins;
// negative, zero or positive.
int dos_compare(std::string_view a, std::string_view b);

// Whether two DOS names name one entry, existing or not: their folders are the same folder and
// their last parts are equal as DOS compares names ("x\..\A.TMP" and "a.tmp" are one).
// A name whose folder cannot be found names nothing.
bool dos_same_entry(std::string_view a, std::string_view b);

// Read-only means no write permission bit at all, for root too.
bool host_read_only(const std::string& linux_path);

// When a Linux file or folder last changed, in nanoseconds, and its size in bytes: what a cache
// of its contents compares to know that it is unchanged. Nothing when it cannot be found.
struct HostStamp {
  long long modified_ns = 0;
  long long size = 0;
};
std::optional<HostStamp> host_stamp(const std::string& linux_path);

}  // namespace platform
