// dir: the names of ordinary files that match a pattern; /b bare, /on by name, /-p no pause.
#include <string>
#include <vector>

#include "builtins.h"
#include "listing.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "terminal.h"

namespace shell {
namespace {

struct DirOptions {
  bool bare = false;
  Order order = Order::Folder;
};

// One switch word may hold several ("/b/on").
bool read_switches(Interpreter& shell, const std::string& word, DirOptions& options) {
  std::size_t pos = 0;
  while (pos < word.size()) {
    const std::size_t next = word.find('/', pos + 1);
    const std::string item = platform::cp437_upper(word.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
    pos = next == std::string::npos ? word.size() : next;
    if (item == "/B") {
      options.bare = true;
    } else if (item == "/-B") {
      options.bare = false;
    } else if (item == "/ON" || item == "/O" || item == "/O:N") {
      options.order = Order::ByName;
    } else if (item == "/O-N" || item == "/O:-N") {
      options.order = Order::ByNameDescending;
    } else if (item != "/P" && item != "/-P") {
      // Paging is left to "more"; /p is accepted and lists without stopping.
      shell.message("Invalid switch - " + item);
      return false;
    }
  }
  return true;
}

// The folder and the pattern a dir argument stands for: a folder alone means all its files.
platform::SplitName what_to_list(const std::string& target) {
  platform::SplitName split = platform::split_dos_name(target);
  if (split.last.empty()) {
    split.last = "*.*";
    return split;
  }
  if (platform::has_wildcards(split.last) || platform::dos_device(target)) return split;
  const platform::HostPath found = platform::resolve_dos_name(target);
  if (found.exists && found.is_directory) return platform::SplitName{target + "\\", "*.*"};
  return split;
}

}  // namespace

void dir_command(Interpreter& shell, const Invocation& invocation) {
  DirOptions options;
  std::string target;
  for (const Argument& argument : invocation.arguments) {
    if (argument.option) {
      if (!read_switches(shell, argument.text, options)) return;
      continue;
    }
    if (target.empty()) target = argument.text;
  }
  std::vector<std::string> names;
  platform::SplitName what;
  try {
    what = what_to_list(target);
    names = matching_files(what.folder, what.last, options.order);
  } catch (const platform::DosFault&) {
    shell.message("Path not found");
    return;
  }
  const Output out(invocation.streams.output);
  if (!options.bare) out.write("\r\n Directory of " + (what.folder.empty() ? std::string(".") : what.folder) + "\r\n\r\n");
  if (names.empty()) {
    shell.message("File not found");
    return;
  }
  std::string listing;
  for (const std::string& name : names) listing += name + "\r\n";
  if (!options.bare) listing += "        " + std::to_string(names.size()) + " file(s)\r\n";
  out.write(listing);
}

}  // namespace shell
