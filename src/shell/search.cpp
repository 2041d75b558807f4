#include "search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/process.h"

namespace shell {
namespace {

bool ends_with(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() && platform::dos_names_equal(name.substr(name.size() - ending.size()), ending);
}

ProgramKind kind_of(std::string_view name) { return ends_with(name, ".bat") ? ProgramKind::Batch : ProgramKind::Native; }

bool usable(const std::string& path, ProgramKind kind) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), kind == ProgramKind::Batch ? R_OK : X_OK) == 0;
}

// The names to try, in turn, each in every folder before the next.
std::vector<std::string> candidates(std::string_view dos_name) {
  std::vector<std::string> names{std::string(dos_name)};
  if (ends_with(dos_name, ".exe") || ends_with(dos_name, ".com")) {
    names.emplace_back(dos_name.substr(0, dos_name.size() - 4));
    return names;
  }
  if (platform::split_dos_name(dos_name).last.find('.') != std::string::npos) return names;
  for (const char* extension : {".com", ".exe", ".bat"}) names.push_back(std::string(dos_name) + extension);
  return names;
}

std::vector<std::string> search_folders() {
  std::vector<std::string> folders{"."};
  const auto path = platform::environment_value("PATH");
  if (!path) return folders;
  std::size_t start = 0;
  while (start <= path->size()) {
    const std::size_t end = std::min(path->find(':', start), path->size());
    if (end > start) folders.push_back(path->substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

// A folder that cannot be found has a stamp of its own, so that its empty list is kept too.
long long modified_ns(const std::string& folder) {
  const auto stamp = platform::host_stamp(folder);
  return stamp ? stamp->modified_ns : -2;
}

}  // namespace

std::optional<std::string> ProgramSearch::entry(const std::string& folder, std::string_view dos_name) {
  const auto cached = [this, &folder]() -> const platform::FoldedEntries& {
    FolderNames& names = folders_[folder];
    const long long stamp = modified_ns(folder);
    if (stamp != names.modified_ns) {
      names.modified_ns = stamp;
      names.by_folded = platform::folded_entries(folder);
    }
    return names.by_folded;
  };
  return platform::folder_entry(folder, dos_name, cached);
}

std::optional<Program> ProgramSearch::in_folders(std::string_view dos_name) {
  const std::vector<std::string> folders = search_folders();
  for (const std::string& name : candidates(dos_name)) {
    for (const std::string& folder : folders) {
      const auto linux_name = entry(folder, name);
      if (!linux_name) continue;
      const std::string path = folder + "/" + *linux_name;
      const ProgramKind kind = kind_of(name);
      if (usable(path, kind)) return Program{path, kind};
    }
  }
  return std::nullopt;
}

std::optional<Program> ProgramSearch::find(std::string_view dos_name) {
  if (dos_name.empty()) return std::nullopt;
  if (!platform::has_separator(dos_name)) return in_folders(dos_name);
  for (const std::string& name : candidates(dos_name)) {
    try {
      const platform::HostPath found = platform::resolve_dos_name(name);
      const ProgramKind kind = kind_of(name);
      if (found.exists && !found.is_directory && usable(found.path, kind)) return Program{found.path, kind};
    } catch (const platform::DosFault&) {
    }
  }
  return std::nullopt;
}

}  // namespace shell
