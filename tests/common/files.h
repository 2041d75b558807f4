// Files as the tests write and read them: whole, in binary, with the system's CR LF line ends.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace test {

void write_file(const std::filesystem::path& path, std::string_view bytes);
// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The lines, each ended with CR LF, as the system writes batch and settings files.
std::string crlf(const std::vector<std::string>& lines);
// The text cut at each CR LF; a last line without one counts, an empty one after the last
// CR LF does not.
std::vector<std::string> crlf_lines(std::string_view bytes);
// The text cut at each separator, the empty parts kept (the last too).
std::vector<std::string> split(std::string_view text, std::string_view separator);

// The names in a folder, for "nothing else was created".
std::set<std::string> names_in(const std::filesystem::path& folder);

}  // namespace test
