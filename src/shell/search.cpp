#include "search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/file_times.h"
#include "platform/process.h"

namespace shell {
namespace {

bool ends_with(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() && platform::dos_names_equal(name.substr(name.size() - ending.size()), ending);
}

ProgramKind kind_of(std::string_view name) { return ends_with(name, ".bat") ? ProgramKind::Batch : ProgramKind::Native; }

FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                      static_cast<long long>(st.st_size), platform::nanoseconds(st.st_mtim),
                      platform::nanoseconds(st.st_ctim)};
}

}  // namespace

std::optional<FileIdentity> identity_of_descriptor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return identity_of(st);
}

namespace {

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

std::vector<std::string> folders_of(const std::optional<std::string>& path) {
  std::vector<std::string> folders{"."};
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
struct FolderStamp {
  long long modified_ns = -2;
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

FolderStamp stamp_of(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return {};
  return FolderStamp{platform::nanoseconds(st.st_mtim),
                     static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

}  // namespace

const platform::FoldedEntries& ProgramSearch::current(FolderNames& names, const std::string& folder) {
  if (names.checked_in == command_) return *names.by_folded;
  names.checked_in = command_;
  const FolderStamp stamp = stamp_of(folder);
  const long long now = platform::wall_clock_ns();
  // Names read soon after a change are read again once the folder has settled, so that the
  // list comes to answer for missing names too.
  if (stamp.modified_ns != -2 && stamp.device != names.device) names.settle_ns = platform::times_settle_ns(folder, stamp.device);
  const bool unsettled = names.read_ns - names.modified_ns <= names.settle_ns && now - stamp.modified_ns > names.settle_ns;
  if (stamp.modified_ns == names.modified_ns && !unsettled) return *names.by_folded;
  names.modified_ns = stamp.modified_ns;
  names.device = stamp.device;
  names.inode = stamp.inode;
  names.read_ns = now;
  // The same folder read under another name at the same time of it, and with as much time
  // since, answers as well.
  if (stamp.modified_ns != -2) {
    for (const auto& [other_folder, other] : folders_) {
      if (&other == &names || other.device != stamp.device || other.inode != stamp.inode) continue;
      if (other.modified_ns != stamp.modified_ns || other.read_ns - other.modified_ns <= other.settle_ns) continue;
      names.by_folded = other.by_folded;
      names.read_ns = other.read_ns;
      return *names.by_folded;
    }
  }
  names.by_folded = std::make_shared<const platform::FoldedEntries>(platform::folded_entries(folder));
  return *names.by_folded;
}

// An entry of a folder that a one-part DOS name names, with what stat said of it where the
// look-up had to ask.
struct ProgramSearch::Located {
  std::string name;
  bool stat_known = false;
  struct stat st {};
};

// The two forms a name is looked for in: as a Linux name and folded, as listings keep names.
ProgramSearch::Wanted ProgramSearch::wanted(std::string_view dos_name) {
  return Wanted{platform::cp437_to_utf8(dos_name), platform::cp437_upper(dos_name)};
}

std::optional<ProgramSearch::Located> ProgramSearch::locate(FolderNames& names, const std::string& folder,
                                                           const Wanted& name) {
  Located found;
  const auto exact = [&found, &folder, &name]() {
    // A name in the current folder is looked up as it stands, without "./".
    const std::string path = folder == "." ? name.linux_name : folder + "/" + name.linux_name;
    found.stat_known = ::stat(path.c_str(), &found.st) == 0;
    if (found.stat_known) found.name = name.linux_name;
    return found.stat_known;
  };
  const auto listed_as = [this, &names, &folder, &found, &name]() -> std::optional<Located> {
    const platform::FoldedEntries& listed = current(names, folder);
    const auto hit = listed.find(name.folded);
    if (hit == listed.end()) return std::nullopt;
    found.name = hit->second;
    return found;
  };
  // A list read well after the folder's last change answers for missing names too.
  if (names.modified_ns != -1) {
    const platform::FoldedEntries& listed = current(names, folder);
    if (names.read_ns - names.modified_ns > names.settle_ns) {
      const auto hit = listed.find(name.folded);
      if (hit == listed.end()) return std::nullopt;
      if (hit->second == name.linux_name) {
        found.name = name.linux_name;
        return found;
      }
      // Another name equal but for case is listed first: the exact one may be there too.
      if (exact()) return found;
      found.name = hit->second;
      return found;
    }
  }
  // Not listed yet, or listed too soon after a change to answer for missing names: the exact
  // name first, then one that differs in case.
  if (exact()) return found;
  return listed_as();
}

std::optional<std::string> ProgramSearch::entry(const std::string& folder, std::string_view dos_name) {
  auto found = locate(folders_[folder], folder, wanted(dos_name));
  if (!found) return std::nullopt;
  return std::move(found->name);
}

// The interpreter sets no variable, so PATH stays what it was when it was first read.
const std::vector<std::string>& ProgramSearch::search_folders() {
  if (folders_listed_) return folders_list_;
  folders_list_ = folders_of(platform::environment_value("PATH"));
  folder_names_.clear();
  for (const std::string& folder : folders_list_) folder_names_.push_back(&folders_[folder]);
  folders_listed_ = true;
  return folders_list_;
}

// An ordinary file that may be run (a program) or read (a batch file). A file found so before
// and unchanged since (the same file, mode and owner, as its change time tells) is not asked
// again.
std::optional<Program> ProgramSearch::usable(const std::string& path, const Located& found, ProgramKind kind) {
  struct stat st = found.st;
  if (!found.stat_known && ::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  Program program{path, kind, identity_of(st)};
  const auto before = usable_.find(path);
  if (before != usable_.end() && before->second == program.identity) return program;
  if (::access(path.c_str(), kind == ProgramKind::Batch ? R_OK : X_OK) != 0) return std::nullopt;
  usable_[path] = program.identity;
  return program;
}

std::optional<Program> ProgramSearch::in_folders(std::string_view dos_name) {
  const std::vector<std::string>& folders = search_folders();
  for (const std::string& name : candidates(dos_name)) {
    const ProgramKind kind = kind_of(name);
    const Wanted looked_for = wanted(name);
    for (std::size_t i = 0; i < folders.size(); ++i) {
      const auto found = locate(*folder_names_[i], folders[i], looked_for);
      if (!found) continue;
      if (auto program = usable(folders[i] + "/" + found->name, *found, kind)) return program;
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
      if (!found.exists || found.is_directory) continue;
      if (auto program = usable(found.path, Located{}, kind_of(name))) return program;
    } catch (const platform::DosFault&) {
    }
  }
  return std::nullopt;
}

}  // namespace shell
