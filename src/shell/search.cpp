#include "search.h"

#include <sys/stat.h>
#include <time.h>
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

long long now_ns() {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Longer than any file system's step between two modification times, and than the lag of the
// kernel's file clock behind the wall clock.
constexpr long long settled_ns = 2'000'000'000;

}  // namespace

const platform::FoldedEntries& ProgramSearch::current(FolderNames& names, const std::string& folder) {
  if (names.checked_in == command_) return names.by_folded;
  names.checked_in = command_;
  const long long stamp = modified_ns(folder);
  const long long now = now_ns();
  // Names read soon after a change are read again once the folder has settled, so that the
  // list comes to answer for missing names too.
  const bool unsettled = names.read_ns - names.modified_ns <= settled_ns && now - stamp > settled_ns;
  if (stamp != names.modified_ns || unsettled) {
    names.modified_ns = stamp;
    names.read_ns = now;
    names.by_folded = platform::folded_entries(folder);
  }
  return names.by_folded;
}

std::optional<std::string> ProgramSearch::entry(const std::string& folder, std::string_view dos_name) {
  FolderNames& names = folders_[folder];
  const auto cached = [this, &names, &folder]() -> const platform::FoldedEntries& { return current(names, folder); };
  if (names.modified_ns == -1) return platform::folder_entry(folder, dos_name, cached);
  const platform::FoldedEntries& listed = current(names, folder);
  if (names.read_ns - names.modified_ns <= settled_ns) return platform::folder_entry(folder, dos_name, cached);
  const auto hit = listed.find(platform::cp437_upper(dos_name));
  if (hit == listed.end()) return std::nullopt;
  if (hit->second == platform::cp437_to_utf8(dos_name)) return hit->second;
  // Another name equal but for case is listed first: the exact one may be there too.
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
  ++command_;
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
