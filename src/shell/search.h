// Finding the program a command names: the current folder, then PATH; the exact name in all of
// them first, and only then the name without its ".exe" or ".com" (or, for a name without an
// extension, with ".com", ".exe" or ".bat" added).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/dos_names.h"

namespace shell {

enum class ProgramKind { Native, Batch };

struct Program {
  std::string path;  // Linux path
  ProgramKind kind = ProgramKind::Native;
};

class ProgramSearch {
 public:
  std::optional<Program> find(std::string_view dos_name);

  // The Linux name of the entry of a Linux folder that a one-part DOS name names: the exact
  // name, else one that differs only in case.
  std::optional<std::string> entry(const std::string& folder, std::string_view dos_name);

 private:
  // A folder's names by their upper-case code page 437 form, kept while the folder's
  // modification time stays the same, so that a hundred battles do not read /usr/bin a
  // hundred times.
  struct FolderNames {
    long long modified_ns = -1;
    platform::FoldedEntries by_folded;
  };

  std::optional<Program> in_folders(std::string_view dos_name);

  std::unordered_map<std::string, FolderNames> folders_;
};

}  // namespace shell
