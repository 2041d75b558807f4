/*
 * Turns a DOS folder and a pattern into a list of file names, and answers whether a name exists.
 * Entries from the directory listing pass a filter that drops folders silently and reports other
 * unfit names on stderr before skipping them; what is left is sorted if an order was asked for.
 * The existence test goes through the same list for wildcard patterns, so it can print those
 * messages too, and resolves plain names directly. Nothing is kept between calls.
 */
#include "listing.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/dos_names.h"

namespace shell {
namespace {

bool holds_control_bytes(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}


// A name with no dot, or with its last dot in front as in ".profile", is all base. "a.tar.gz"
// gives "a.tar" and "gz".
std::pair<std::string_view, std::string_view> base_and_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// Why an entry that is no folder cannot be offered as a file, or nothing when it can.
const char* unusable(const platform::DosDirEntry& entry) {
  if (holds_control_bytes(entry.name)) return "the name holds control characters";
  // Read back as a DOS name, a backslash would split it into a folder and a file.
  if (entry.name.find('\\') != std::string::npos) return "the name holds a backslash";
  // Opened by name, it would reach the device, not the file.
  if (platform::dos_device(entry.name)) return "the name is that of a DOS device";
  // Reading one could wait for ever.
  if (entry.is_special) return "not a file but a pipe, a socket or a device";
  return nullptr;
}

}  // namespace

bool dos_name_before(std::string_view a, std::string_view b) {
  const auto [a_base, a_extension] = base_and_extension(a);
  const auto [b_base, b_extension] = base_and_extension(b);
  if (const int by_base = platform::dos_compare(a_base, b_base); by_base != 0) return by_base < 0;
  if (const int by_extension = platform::dos_compare(a_extension, b_extension); by_extension != 0) return by_extension < 0;
  // Names that differ only in case still get one fixed order, by their bytes.
  return a < b;
}

std::vector<std::string> matching_files(std::string_view dos_folder, std::string_view pattern, Order order) {
  std::vector<std::string> names;
  for (const platform::DosDirEntry& entry : platform::list_dos_directory(dos_folder, pattern)) {
    if (entry.is_directory) continue;
    if (const char* why = unusable(entry)) {
      std::string shown = entry.name;
      // A line break or an escape in the name would disturb the message itself.
      std::replace_if(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
      std::fprintf(stderr, "%s: %s; left out\r\n", platform::cp437_to_utf8(std::string(dos_folder) + shown).c_str(), why);
      continue;
    }
    names.push_back(entry.name);
  }
  if (order == Order::ByName) std::stable_sort(names.begin(), names.end(), dos_name_before);
  if (order == Order::ByNameDescending) {
    // Swapping the arguments keeps the order strict; negating the result would put equal names
    // before each other.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return dos_name_before(b, a); });
  }
  return names;
}

bool file_exists(std::string_view dos_name) {
  try {
    const platform::SplitName split = platform::split_dos_name(dos_name);
    if (platform::dos_device(dos_name)) {
      // A device is found in any folder that exists, so only the folder part has to be looked up.
      if (split.folder.empty()) return true;
      const platform::HostPath folder = platform::resolve_dos_name(split.folder);
      return folder.exists && folder.is_directory;
    }
    if (platform::has_wildcards(split.last)) return !matching_files(split.folder, split.last, Order::Folder).empty();
    const platform::HostPath found = platform::resolve_dos_name(dos_name);
    return found.exists && !found.is_directory;
  } catch (const platform::DosFault&) {
    // A missing folder, for one, counts as "does not exist" and not as an error.
    return false;
  }
}

}  // namespace shell
