#include "mars.h"

#include <algorithm>
#include <climits>
#include <new>
#include <optional>
#include <ostream>

namespace quorvane::mars {

namespace {

constexpr int kUsageError = 2;
constexpr int kAssemblyError = 3;
constexpr int kMemoryError = 1;

const char* const kExhaustUsage =
    "exhaust.exe: a Core War simulator\n"
    "usage: exhaust.exe [-r rounds] [-c cycles] [-F position] [-s core size] [-p processes]\n"
    "                   [-d least distance] [-m] [-b] [-k] warrior.red warrior.red ...\n"
    "  -m prints every warrior's survivals; -b and -k are accepted and change nothing\n";

std::optional<long> number(const std::string& s, long low, long high) {
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  errno = 0;
  const long v = std::strtol(s.c_str(), nullptr, 10);
  if (errno != 0 || v < low || v > high) return std::nullopt;
  return v;
}

}  // namespace

int runExhaust(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  Settings s;
  long rounds = 1;
  long distance = 0;
  std::optional<long> fixed;
  bool multi = false;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-b" || a == "-k") continue;
    if (a == "-m") {
      multi = true;
      continue;
    }
    if (a.size() == 2 && a[0] == '-') {
      if (i + 1 >= args.size()) {
        err << kExhaustUsage << "missing value for " << a << '\n';
        return kUsageError;
      }
      const std::optional<long> v = number(args[++i], 1, INT_MAX);
      if (!v) {
        err << kExhaustUsage << "bad value for " << a << '\n';
        return kUsageError;
      }
      switch (a[1]) {
        case 'r': rounds = *v; break;
        case 'c': s.maxCycles = static_cast<std::uint64_t>(*v); break;
        case 'F': fixed = *v; break;
        case 's': s.coreSize = static_cast<std::uint32_t>(*v); break;
        case 'p': s.maxProcesses = static_cast<std::uint32_t>(*v); break;
        case 'd': distance = *v; break;
        default: err << kExhaustUsage << "unknown option " << a << '\n'; return kUsageError;
      }
      continue;
    }
    files.push_back(a);
  }
  if (files.empty()) {
    err << kExhaustUsage << "no warriors given\n";
    return kUsageError;
  }
  const auto n = static_cast<long>(files.size());
  if (distance == 0) distance = std::min<long>(s.coreSize / n, 100);
  if (distance <= 0 || distance * n > static_cast<long>(s.coreSize)) {
    err << kExhaustUsage << "the warriors do not fit in the core\n";
    return kUsageError;
  }
  s.minDistance = static_cast<std::uint32_t>(distance);
  s.maxLength = static_cast<std::uint32_t>(std::min<long>(distance, 100));
  s.warriors = static_cast<std::uint32_t>(n);
  s.rounds = static_cast<std::uint64_t>(rounds);
  s.pspaceSize = defaultPspaceSize(s.coreSize);
  BattleOptions bo;
  if (fixed) {
    if (*fixed < distance || *fixed > static_cast<long>(s.coreSize) - distance) {
      err << kExhaustUsage << "-F must lie between the minimum distance and the core size less it\n";
      return kUsageError;
    }
    bo.seeding = Seeding::Position;
    bo.fixedPosition = static_cast<std::uint32_t>(*fixed);
  }
  std::vector<Warrior> warriors;
  for (const std::string& file : files) {
    try {
      warriors.push_back(assembleFile(file, s));
    } catch (const AssemblyError& e) {
      err << e.what();
      return kAssemblyError;
    }
  }
  BattleResult r;
  try {
    r = Mars(s).fight(warriors, bo);
  } catch (const std::bad_alloc&) {
    err << "Out of memory for a core of " << s.coreSize << " and " << s.maxProcesses << " processes\n";
    return kMemoryError;
  }
  for (std::size_t w = 0; w < warriors.size(); ++w) {
    if (multi) {
      for (std::size_t k = 0; k < warriors.size(); ++k) out << (k ? " " : "") << r.scores[w].survivedWith[k];
      out << ' ' << r.losses(w) << '\n';
    } else {
      out << r.wins(w) << ' ' << r.ties(w) << '\n';
    }
  }
  return 0;
}

}  // namespace quorvane::mars
