// What a user runs as `quorvane`: it prepares the environment as a DOS machine's start-up files
// would, then starts the system in the current directory. Only this file speaks POSIX for the
// system; the system itself reads no option and no variable of its own.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "menu/menu.h"

namespace {

// The folder this program lies in; the bundled interpreter and simulators lie beside it.
std::filesystem::path bundle_folder(const char* argv0) {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self.parent_path();
  return std::filesystem::absolute(argv0, error).parent_path();
}

bool path_holds(std::string_view path, std::string_view folder) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    if (path.substr(start, end - start) == folder) return true;
    start = end + 1;
  }
  return false;
}

void prepare_environment(const std::filesystem::path& folder) {
  if (std::getenv("COMSPEC") == nullptr) {
    ::setenv("COMSPEC", (folder / "qcmd").c_str(), 1);
  }
  const char* path = std::getenv("PATH");
  const std::string here = folder.string();
  if (path == nullptr || *path == '\0') {
    ::setenv("PATH", here.c_str(), 1);
    return;
  }
  if (path_holds(path, here)) return;
  ::setenv("PATH", (std::string(path) + ":" + here).c_str(), 1);
}

}  // namespace

int main(int, char** argv) {
  prepare_environment(bundle_folder(argv[0]));
  menu::start_up();
}
