/*
 * Maps DOS names to Linux paths by asking the file system, with no state kept here between calls.
 * A name is cut at its separators and walked folder by folder: each part is tried under its exact
 * spelling first and, failing that, looked up in a table of the folder's names folded to upper
 * case. Listing a folder and testing two names for the same entry build on that walk, while
 * comparisons and wildcards fold case byte by byte in code page 437. A folder that cannot be found
 * is thrown as a DOS error, except by the yes-or-no questions, which answer false.
 */
#include "dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include "cp437.h"
#include "dos_error.h"
#include "file_times.h"

namespace platform {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Gives at least one part. A separator at either end leaves an empty part there: "\A\" gives "",
// "A" and "". resolve_dos_name skips the first of these and takes an empty last one as the folder
// itself.
std::vector<std::string> split_parts(std::string_view name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (is_separator(c)) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

bool has_lower_case(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (cp437_upper(byte) != byte) return true;
  }
  return false;
}

// Bytes from 0x80 up stay as they are, so an accented capital in a new file's name is not lowered.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// An empty folder adds no slash, or a relative path would turn into one from the root.
std::string join(const std::string& folder, const std::string& part) {
  if (folder.empty()) return part;
  if (folder.back() == '/') return folder + part;
  return folder + "/" + part;
}

// Follows symbolic links, as every caller needs: a link to a folder is a folder, and a link
// that leads nowhere names nothing that exists.
bool stat_ok(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool has_drive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

}  // namespace

// The colon counts here, though is_separator does not split a name at it.
bool has_separator(std::string_view name) { return name.find_first_of("\\/:") != std::string_view::npos; }

FoldedEntries folded_entries(const std::string& folder) {
  FoldedEntries entries;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
  if (!dir) return entries;
  // A folder on PATH holds a thousand names or more: the table grows a few times, not at
  // every doubling, and each name is folded into one buffer kept for all of them.
  entries.reserve(256);
  std::string folded;
  while (const dirent* found = ::readdir(dir.get())) {
    const std::string_view name(found->d_name);
    // Most names are ASCII, their own code page 437 form: upper-cased as they stand.
    folded.assign(name);
    bool ascii = true;
    // The loop stops at the first byte outside ASCII with the buffer half folded; the conversion
    // below starts again from name, not from the buffer.
    for (char& c : folded) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (ascii) {
      entries.try_emplace(folded, name);
      continue;
    }
    if (const auto as_dos = utf8_to_cp437(name)) entries.try_emplace(cp437_upper(*as_dos), name);
  }
  return entries;
}

namespace {

// An entry found, with what stat said of it when it was found by its exact name (the name
// that differs in case is still to be asked).
struct FoundEntry {
  std::string name;
  bool stat_known = false;
  struct stat st {};
};

std::optional<FoundEntry> find_entry(const std::string& folder, std::string_view dos_part, const EntrySource& entries) {
  FoundEntry found;
  found.name = cp437_to_utf8(dos_part);
  if (stat_ok(join(folder.empty() ? "." : folder, found.name), found.st)) {
    found.stat_known = true;
    return found;
  }
  FoldedEntries read_now;
  // Both arms are lvalues, so the table is bound and not copied; read_now stands outside the
  // expression to outlive the look-up.
  const FoldedEntries& names = entries ? entries() : (read_now = folded_entries(folder));
  const auto hit = names.find(cp437_upper(dos_part));
  if (hit == names.end()) return std::nullopt;
  // st is not filled in here: entry_stat must run before it is read. The hit may also be a link
  // that leads nowhere, which fails the stat above but is still listed.
  found.name = hit->second;
  return found;
}

// Whether an entry found in a folder exists (a link that leads nowhere does not), and its stat.
bool entry_stat(const std::string& folder, FoundEntry& found) {
  if (found.stat_known) return true;
  found.stat_known = stat_ok(join(folder.empty() ? "." : folder, found.name), found.st);
  return found.stat_known;
}

}  // namespace

std::optional<std::string> folder_entry(const std::string& folder, std::string_view dos_part,
                                        const EntrySource& entries) {
  auto found = find_entry(folder, dos_part, entries);
  if (!found) return std::nullopt;
  return std::move(found->name);
}

bool dos_names_equal(std::string_view a, std::string_view b) {
  // Folding turns one byte into one byte, so texts of different lengths cannot be equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (cp437_upper(static_cast<unsigned char>(a[i])) != cp437_upper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

int dos_compare(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    // The bytes are compared unsigned, so those from 0x80 up sort after ASCII instead of before
    // it.
    const unsigned char x = cp437_upper(static_cast<unsigned char>(a[i]));
    const unsigned char y = cp437_upper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::optional<DosDevice> dos_device(std::string_view dos_name) {
  // Asked of every word a program gets, so without a copy of it.
  std::string_view last = dos_name;
  for (std::size_t i = 0; i < dos_name.size(); ++i) {
    if (is_separator(dos_name[i])) last = dos_name.substr(i + 1);
  }
  // Cut at the first dot, then stripped of trailing spaces: "x\CON .A.B" comes down to "CON".
  if (const auto dot = last.find('.'); dot != std::string_view::npos) last = last.substr(0, dot);
  while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
  if (last.size() == 3) {
    if (dos_names_equal(last, "NUL")) return DosDevice::Nul;
    if (dos_names_equal(last, "CON")) return DosDevice::Con;
    if (dos_names_equal(last, "AUX")) return DosDevice::Aux;
    if (dos_names_equal(last, "PRN")) return DosDevice::Prn;
    return std::nullopt;
  }
  // The digit must be 1 to 9 and is then dropped: LPT1 and LPT2 both give Lpt, and COM0 is an
  // ordinary name.
  if (last.size() != 4 || last[3] < '1' || last[3] > '9') return std::nullopt;
  if (dos_names_equal(last.substr(0, 3), "LPT")) return DosDevice::Lpt;
  if (dos_names_equal(last.substr(0, 3), "COM")) return DosDevice::Com;
  return std::nullopt;
}

SplitName split_dos_name(std::string_view dos_name) {
  std::size_t cut = 0;
  for (std::size_t i = 0; i < dos_name.size(); ++i) {
    if (is_separator(dos_name[i])) cut = i + 1;
  }
  // The separator stays with the folder, so the two halves joined give the name back; "a\" has an
  // empty last part.
  return SplitName{std::string(dos_name.substr(0, cut)), std::string(dos_name.substr(cut))};
}

HostPath resolve_dos_name(std::string_view dos_name) {
  if (has_drive(dos_name)) throw_dos(DosError::PathNotFound);
  // Linux would end the name at a NUL byte and find a file of another name.
  if (dos_name.find('\0') != std::string_view::npos) throw_dos(DosError::FileNotFound);
  const std::vector<std::string> parts = split_parts(dos_name);
  std::string path;
  std::size_t first = 0;
  // A leading separator has left an empty first part, which the root stands for, so the walk
  // begins at the second.
  if (!dos_name.empty() && is_separator(dos_name[0])) {
    path = "/";
    first = 1;
  }
  const std::size_t last = parts.size() - 1;
  const std::string& tail = parts[last];
  // An empty last part, "." and ".." mean a folder already reached: there is no entry to look up
  // and no new file to name.
  const bool named_tail = !tail.empty() && tail != "." && tail != "..";
  // Where every part exists under its exact name, which each step would take first, one
  // look-up of the whole path finds what the steps would.
  if (named_tail && last > first) {
    std::string exact = path;
    for (std::size_t i = first; i < last; ++i) {
      const std::string& part = parts[i];
      if (part.empty() || part == ".") continue;
      // ".." is passed on to Linux and not cancelled against the part before it: "a\..\b" becomes
      // "a/../b", which fails when a is missing and follows a when it is a link.
      exact = part == ".." ? join(exact.empty() ? "." : exact, "..") : join(exact, cp437_to_utf8(part));
    }
    exact = join(exact, cp437_to_utf8(tail));
    struct stat st {};
    // A failure here settles nothing, since a part may differ only in case; the walk below decides
    // and picks the error.
    if (stat_ok(exact, st)) return HostPath{exact, true, S_ISDIR(st.st_mode)};
  }
  for (std::size_t i = first; i < last; ++i) {
    const std::string& part = parts[i];
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      path = join(path.empty() ? "." : path, "..");
      continue;
    }
    auto found = find_entry(path, part, {});
    // The order matters: entry_stat fills in the mode that S_ISDIR reads. A file in the middle of
    // a path is reported like a missing folder.
    if (!found || !entry_stat(path, *found) || !S_ISDIR(found->st.st_mode)) throw_dos(DosError::PathNotFound);
    path = join(path, found->name);
  }
  HostPath result;
  if (!named_tail) {
    result.path = tail.empty() ? (path.empty() ? "." : path) : join(path.empty() ? "." : path, tail);
    struct stat st {};
    if (!stat_ok(result.path, st)) throw_dos(DosError::PathNotFound);
    result.exists = true;
    result.is_directory = S_ISDIR(st.st_mode);
    return result;
  }
  if (auto found = find_entry(path, tail, {})) {
    // A link that leads nowhere gives exists == false but keeps its own name as the path, not the
    // name a new file would get.
    result.exists = entry_stat(path, *found);
    result.is_directory = result.exists && S_ISDIR(found->st.st_mode);
    result.path = join(path, found->name);
    return result;
  }
  // "REPORT.TXT" becomes "report.txt", while "Report.TXT" keeps its capitals.
  result.path = join(path, cp437_to_utf8(has_lower_case(tail) ? tail : lower_ascii(tail)));
  return result;
}

bool has_wildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  // Iterative glob with one backtracking point for the last "*".
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
      continue;
    }
    if (p < pattern.size() &&
        (pattern[p] == '?' || cp437_upper(static_cast<unsigned char>(pattern[p])) ==
                                  cp437_upper(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
      continue;
    }
    // On a mismatch the last "*" takes one more byte and matching resumes just after it. "A*C" on
    // "ACC": C first matches at index 1, the pattern runs out with a byte left, the star takes
    // that C, and the last C matches.
    if (star == std::string_view::npos) return false;
    p = star + 1;
    n = ++star_n;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // "name.*" also matches a name without an extension, as on DOS.
  if (p + 2 == pattern.size() && pattern[p] == '.' && pattern[p + 1] == '*') return true;
  // A "?" left over fails the match, as it needs a byte of its own: "A?" does not match "A".
  return p == pattern.size();
}

std::vector<DosDirEntry> list_dos_directory(std::string_view dos_folder, std::string_view pattern) {
  std::string folder;
  if (!dos_folder.empty()) {
    const HostPath where = resolve_dos_name(dos_folder);
    if (!where.exists || !where.is_directory) throw_dos(DosError::PathNotFound);
    folder = where.path;
  } else {
    folder = ".";
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  // A folder that vanished after the look-up is passed on as ENOTDIR, so the error speaks of a
  // folder and not of a missing file.
  if (!dir) throw_errno(errno == ENOENT ? ENOTDIR : errno);
  std::vector<DosDirEntry> entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string linux_name = entry->d_name;
    if (linux_name.empty() || linux_name[0] == '.') continue;
    const auto dos = utf8_to_cp437(linux_name);
    if (!dos) {
      std::fprintf(stderr, "%s/%s: the name has characters that code page 437 cannot hold; left out\n",
                   folder.c_str(), linux_name.c_str());
      continue;
    }
    if (!dos_wildcard_match(pattern, *dos)) continue;
    const std::string full = join(folder, linux_name);
    struct stat st {};
    // Drops links that lead nowhere and entries deleted since they were read.
    if (::stat(full.c_str(), &st) != 0) continue;
    entries.push_back(
        DosDirEntry{*dos, S_ISDIR(st.st_mode), (st.st_mode & 0222) == 0, !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)});
  }
  return entries;
}

bool dos_same_entry(std::string_view a, std::string_view b) {
  const SplitName x = split_dos_name(a);
  const SplitName y = split_dos_name(b);
  // The last parts are compared first, which spares the folder look-ups for most pairs of
  // different names.
  if (x.last.empty() || x.last == "." || x.last == ".." || !dos_names_equal(x.last, y.last)) return false;
  try {
    struct stat first {};
    struct stat second {};
    if (!stat_ok(resolve_dos_name(x.folder.empty() ? "." : x.folder).path, first)) return false;
    if (!stat_ok(resolve_dos_name(y.folder.empty() ? "." : y.folder).path, second)) return false;
    // Inode numbers are unique only within one device, so both fields must agree.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  } catch (const DosFault&) {
    return false;
  }
}

bool host_read_only(const std::string& linux_path) {
  struct stat st {};
  if (::stat(linux_path.c_str(), &st) != 0) return false;
  // Tests the mode bits because access() would let root write: 0444 gives 0 and is read-only, 0644
  // leaves 0200 and is not.
  return (st.st_mode & 0222) == 0;
}

std::optional<HostStamp> host_stamp(const std::string& linux_path) {
  struct stat st {};
  if (::stat(linux_path.c_str(), &st) != 0) return std::nullopt;
  return HostStamp{nanoseconds(st.st_mtim), static_cast<long long>(st.st_size)};
}

}  // namespace platform
