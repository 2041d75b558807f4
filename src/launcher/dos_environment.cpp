/*
 * Finds the running program and its helpers through the file system, then sets COMSPEC and PATH in
 * this process, where programs started later with its environment inherit them.
 */
#include "dos_environment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace launcher {
namespace {

bool path_holds(std::string_view path, std::string_view folder) {
  std::size_t start = 0;
  while (start <= path.size()) {
    // Whole entries are compared, so "/opt/ab" does not count as "/opt/a". Without a further
    // colon, end is the path's size and the next start ends the loop.
    const std::size_t end = std::min(path.find(':', start), path.size());
    if (path.substr(start, end - start) == folder) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::filesystem::path own_program(const char* argv0) {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self;
  return std::filesystem::absolute(argv0, error);
}

std::filesystem::path own_folder(const char* argv0) { return own_program(argv0).parent_path(); }

std::filesystem::path helper_folder(const std::filesystem::path& own) {
  std::error_code error;
  if (std::filesystem::exists(own / "qcmd", error)) return own;
  return (own / QUORVANE_HELPERS_FROM_BIN).lexically_normal();
}

void prepare_dos_environment(const std::filesystem::path& folder) {
  if (std::getenv("COMSPEC") == nullptr) {
    ::setenv("COMSPEC", (folder / "qcmd").c_str(), 1);
  }
  const std::string here = folder.string();
  const char* path = std::getenv("PATH");
  // Appending to an empty PATH would leave an empty first entry, which stands for the current
  // directory.
  if (path == nullptr || *path == '\0') {
    ::setenv("PATH", here.c_str(), 1);
    return;
  }
  if (path_holds(path, here)) return;
  ::setenv("PATH", (std::string(path) + ":" + here).c_str(), 1);
}

}  // namespace launcher
