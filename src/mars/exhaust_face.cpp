/*
 * Turns a command line of short options and warrior files into one battle and prints its scores.
 * The options are read first, then placement checks that the warriors fit and fills in the
 * remaining settings. Only then can the team start, the warriors be assembled and the battle be
 * fought, since all three take those settings. A refused command line is thrown as a UsageError,
 * which runFace turns into the usage text and an exit status.
 */
#include "mars.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "faces.h"

namespace quorvane::mars {

namespace {

const char* const kExhaustUsage =
    "exhaust.exe: a Core War simulator\n"
    "usage: exhaust.exe [-r rounds] [-c cycles] [-F position] [-s core size] [-p processes]\n"
    "                   [-d least distance] [-m] [-b] [-k] warrior.red warrior.red ...\n"
    "  -m prints every warrior's survivals; -b and -k are accepted and change nothing\n";

struct Options {
  Settings settings;
  long rounds = 1;
  long distance = 0;  // 0: as far apart as the core allows, up to 100
  std::optional<long> fixedPosition;
  bool multi = false;
  std::vector<std::string> files;
};

Options exhaustOptions(std::span<const std::string> args) {
  Options o;
  Settings& s = o.settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-b" || a == "-k") continue;
    if (a == "-m") {
      o.multi = true;
      continue;
    }
    // Only a dash and one character make an option: "-r 100" sets the rounds, but "-r100" is taken
    // as a warrior file.
    if (a.size() != 2 || a[0] != '-') {
      o.files.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) throw UsageError{"missing value for " + a};
    // The lower bound of 1 keeps a given -d apart from the 0 that means unset, and INT_MAX lets
    // the casts below narrow to 32 bits without loss.
    const Decimal value = readDecimal(args[++i], 1, INT_MAX);
    if (value.fault != NumberFault::None) throw UsageError{"bad value for " + a};
    const long v = value.value;
    switch (a[1]) {
      case 'r': o.rounds = v; break;
      case 'c': s.maxCycles = static_cast<std::uint64_t>(v); break;
      case 'F': o.fixedPosition = v; break;
      case 's': s.coreSize = static_cast<std::uint32_t>(v); break;
      case 'p': s.maxProcesses = static_cast<std::uint32_t>(v); break;
      case 'd': o.distance = v; break;
      default: throw UsageError{"unknown option " + a};
    }
  }
  if (o.files.empty()) throw UsageError{"no warriors given"};
  return o;
}

// Fits the warriors into the core and completes the settings from the options.
BattleOptions placement(Options& o) {
  Settings& s = o.settings;
  const auto n = static_cast<long>(o.files.size());
  // Two warriors in a core of 8000 get min(4000, 100) = 100; in a core of 150 they get 75. With
  // more warriors than cells the quotient is 0, which the next test refuses.
  if (o.distance == 0) o.distance = std::min<long>(s.coreSize / n, 100);
  if (o.distance <= 0 || o.distance * n > static_cast<long>(s.coreSize))
    throw UsageError{"the warriors do not fit in the core"};
  s.minDistance = static_cast<std::uint32_t>(o.distance);
  // A warrior longer than the distance could reach into its neighbour's cells.
  s.maxLength = static_cast<std::uint32_t>(std::min<long>(o.distance, 100));
  s.warriors = static_cast<std::uint32_t>(n);
  s.rounds = static_cast<std::uint64_t>(o.rounds);
  s.pspaceSize = defaultPspaceSize(s.coreSize);
  BattleOptions bo;
  if (!o.fixedPosition) return bo;
  // With a core of 8000 and a distance of 100, positions 100 to 7900 pass, which leaves the
  // distance free on both sides of the circular core.
  if (*o.fixedPosition < o.distance || *o.fixedPosition > static_cast<long>(s.coreSize) - o.distance)
    throw UsageError{"-F must lie between the minimum distance and the core size less it"};
  bo.seeding = Seeding::Position;
  bo.fixedPosition = static_cast<std::uint32_t>(*o.fixedPosition);
  return bo;
}

// One line per warrior: wins and ties, or with -m its survivals by survivor count and its deaths.
void printResults(Text& out, const Options& o, const BattleResult& r) {
  const std::size_t n = o.files.size();
  for (std::size_t w = 0; w < n; ++w) {
    if (!o.multi) {
      out << r.wins(w) << ' ' << r.ties(w) << '\n';
      continue;
    }
    for (std::size_t k = 0; k < n; ++k) out << (k ? " " : "") << r.scores[w].survivedWith[k];
    out << ' ' << r.losses(w) << '\n';
  }
}

}  // namespace

int runExhaust(std::span<const std::string> args, Text& out, Text& err, TeamMemory memory) {
  return runFace(kExhaustUsage, err, [&] {
    Options o = exhaustOptions(args);
    const BattleOptions battle = placement(o);
    const std::unique_ptr<Team> team = o.settings.rounds != 0 ? startTeam(o.settings, o.files.size(), battle, memory) : nullptr;
    std::vector<Warrior> warriors;
    // Dash::FileName makes "-" an ordinary file name here, not standard input.
    for (const std::string& file : o.files) warriors.push_back(assembleWarrior(file, o.settings, Dash::FileName, err));
    printResults(out, o, fightBattle(o.settings, warriors, battle, team.get(), err));
  });
}

}  // namespace quorvane::mars
