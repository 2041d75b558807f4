// Finding the program a command names: the current folder, then PATH; the exact name in all of
// them first, and only then the name without its ".exe" or ".com" (or, for a name without an
// extension, with ".com", ".exe" or ".bat" added).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos_names.h"
#include "platform/file_times.h"

namespace shell {

enum class ProgramKind { Native, Batch };

// Which file a path named when it was looked at, and how it stood: a file whose identity and
// times are the same is the same file with the same contents and permissions.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = -1;
  long long modified_ns = -1;
  long long changed_ns = -1;  // the inode's change: a chmod, a chown, a write
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file open on a descriptor; nothing when fstat fails.
std::optional<FileIdentity> identity_of_descriptor(int fd);

struct Program {
  std::string path;  // Linux path
  ProgramKind kind = ProgramKind::Native;
  FileIdentity identity;
};

class ProgramSearch {
 public:
  std::optional<Program> find(std::string_view dos_name);

  // The Linux name of the entry of a Linux folder that a one-part DOS name names: the exact
  // name, else one that differs only in case. Within one command (from the search for its
  // program to the last of its arguments) a folder's time is read once.
  std::optional<std::string> entry(const std::string& folder, std::string_view dos_name);

 private:
  // A folder's names by their upper-case code page 437 form, kept while the folder's
  // modification time stays the same, so that a hundred battles do not read /usr/bin a
  // hundred times. Names read well after the folder last changed are all its names: any
  // later change gives it a later time, so such a list answers for missing names too, and a
  // battle's search of PATH and its dozen options cost no look-up each.
  // One folder under two names (/bin and /usr/bin, through a link) is read once.
  struct FolderNames {
    long long modified_ns = -1;
    long long read_ns = 0;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long settle_ns = platform::any_file_system_settle_ns;  // of the folder's file system
    unsigned checked_in = 0;
    std::shared_ptr<const platform::FoldedEntries> by_folded = std::make_shared<const platform::FoldedEntries>();
  };

  struct Located;
  struct Wanted {
    std::string linux_name;
    std::string folded;
  };
  static Wanted wanted(std::string_view dos_name);

  std::optional<Program> in_folders(std::string_view dos_name);
  std::optional<Program> usable(const std::string& path, const Located& found, ProgramKind kind);
  std::optional<Located> locate(FolderNames& names, const std::string& folder, const Wanted& name);
  const platform::FoldedEntries& current(FolderNames& names, const std::string& folder);
  const std::vector<std::string>& search_folders();

  std::unordered_map<std::string, FolderNames> folders_;
  // Programs found usable, so that one unchanged since is not asked about its permissions again.
  std::unordered_map<std::string, FileIdentity> usable_;
  // The folders of PATH, split once.
  bool folders_listed_ = false;
  std::vector<std::string> folders_list_;
  std::vector<FolderNames*> folder_names_;  // each of folders_list_ in folders_
  unsigned command_ = 1;
};

}  // namespace shell
