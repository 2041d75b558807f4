/*
 * Reads and writes test files as raw bytes, and cuts or joins text at line ends. Binary mode keeps
 * each CR LF as it is, so a comparison sees exactly what was written.
 */
#include "common/files.h"

#include <fstream>
#include <iterator>

namespace test {

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that did not open gives an iterator already at its end, hence the empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::vector<std::string> crlf_lines(std::string_view bytes) {
  std::vector<std::string> lines = split(bytes, "\r\n");
  // split returns at least one part, even for empty text, so back() is valid.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// The separator must not be empty, or start would never advance. "a,,b," cut at "," gives "a", "",
// "b" and "".
std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, end - start));
    start = end + separator.size();
  }
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace test
