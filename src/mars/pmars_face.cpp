/*
 * Runs the simulator from a pMARS command line. The words are parsed into Options, validate()
 * settles the defaults and the limits that depend on several options, and only then are warriors
 * assembled, listed and fought, and the scores printed. Whatever is wrong with the options is
 * thrown as UsageError before a warrior file is opened. The parsing order matters little except
 * for repeated options: a later value replaces an earlier one, and a repeated switch cancels
 * itself.
 */
#include "mars.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <sstream>

#include "expression.h"
#include "faces.h"

namespace quorvane::mars {

namespace {

constexpr std::size_t kMaxWarriors = 36;
// This is 1073741824, or 2^30, so two addresses in the largest core add up without leaving a
// signed 32-bit integer.
constexpr long kMaxCoreSize = (INT_MAX >> 1) + 1;

const char* const kUsage =
    "pmars.exe: a Core War simulator (Redcode '94 with the pMARS extensions)\n"
    "usage: pmars.exe [options] warrior.red [warrior.red ...]   (- reads standard input)\n"
    "  -r N  rounds (1)                  -s N  core size (8000)\n"
    "  -c N  cycles before a tie (80000) -p N  processes per warrior (8000)\n"
    "  -l N  longest warrior (100)       -d N  least distance between warriors (-l)\n"
    "  -S N  P-space cells (core / 16)   -F N  where the second warrior starts\n"
    "  -f    the same positions every run  -P  every position and first mover\n"
    "  -b    results only                -k    wins and ties per warrior\n"
    "  -o    results ordered by score    -8    '88 rules only\n"
    "  -= F  scoring formula             -@ F  more options from file F\n"
    "\n";

// Filled by Parser and completed by validate(). Until then -1 rounds and a minDistance of 0 mean
// that the option was not given; 0 rounds is a real choice, which assembles without a battle.
struct Options {
  Settings settings;
  long rounds = -1;
  long minDistance = 0;
  bool brief = false;
  bool koth = false;
  bool sort = false;
  bool fixedSeries = false;
  bool permutate = false;
  bool assembleOnly = false;
  std::optional<std::string> fixedPosition;  // as given; checked once all options are read
  std::uint32_t position = 0;                 // the checked -F
  std::string formula = "(W*W-1)/S";
  std::vector<std::string> files;
};

long numberArgument(char option, const std::string& value, long low, long high) {
  const Decimal number = readDecimal(value, low, high);
  if (number.fault == NumberFault::NotDigits) throw UsageError{std::string("Bad argument for \"-") + option + "\" switch"};
  if (number.fault == NumberFault::OutOfRange)
    throw UsageError{std::string("Option \"-") + option + "\" value must be in the range " + std::to_string(low) +
                     " - " + std::to_string(high)};
  return number.value;
}

// Whitespace-separated words of an options file; a word starting with ';' comments out the
// rest of its line, a "$" word ends the input.
std::vector<std::string> wordsOfFile(const std::string& path) {
  std::istringstream in;
  try {
    in.str(readInputFile(path));
  } catch (const InputFileError& e) {
    // The reader's message ends in a newline, which is taken off before the text becomes part of
    // the usage error.
    std::string message = e.what();
    if (!message.empty() && message.back() == '\n') message.pop_back();
    throw UsageError{"options file " + message};
  }
  std::vector<std::string> words;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string w;
    while (ls >> w) {
      // Only a ';' at the start of a word counts; one inside a word stays part of it.
      if (w.front() == ';') break;
      // This ends the whole file, not just the line.
      if (w == "$") return words;
      words.push_back(w);
    }
  }
  return words;
}

class Parser {
 public:
  explicit Parser(Options& o) : o_(o) {}

  // Words of an options file are handled at the place where -@ stands, so options after it can
  // still override them. The command line is depth 0 and files may nest eight deep, which also
  // stops a file that names itself.
  void parse(std::vector<std::string> args, int depth) {
    if (depth > 8) throw UsageError{"Options files nest too deeply"};
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // A lone "-" is too short to be an option and is kept as a file name, for standard input.
      if (a.size() < 2 || a[0] != '-') {
        if (o_.files.size() >= kMaxWarriors) throw UsageError{"Too many parameters \"" + a + "\""};
        o_.files.push_back(a);
        continue;
      }
      // Switches may be run together, and an option with a value may end the group: "-bkr 10" sets
      // b and k and gives 10 to r. The value must be a word of its own, so "-r10" is refused.
      for (std::size_t k = 1; k < a.size(); ++k) {
        const char opt = a[k];
        if (toggle(opt)) continue;
        if (k + 1 != a.size()) throw UsageError{std::string("Bad argument for \"-") + opt + "\" switch"};
        if (i + 1 >= args.size()) {
          if (opt == '@') throw UsageError{"-@ needs the name of an options file"};
          throw UsageError{std::string("Bad argument for \"-") + opt + "\" switch"};
        }
        // Taken as it is, even when it begins with '-'.
        const std::string value = args[++i];
        if (opt == '@') {
          parse(wordsOfFile(value), depth + 1);
        } else {
          valued(opt, value);
        }
      }
    }
  }

 private:
  // Returns false for a letter that is not a switch, which parse() then treats as an option with a
  // value.
  bool toggle(char opt) {
    // Repeating a switch turns it off again, as in pMARS.
    switch (opt) {
      case 'b': o_.brief = !o_.brief; return true;
      case 'k': o_.koth = !o_.koth; return true;
      case 'f': o_.fixedSeries = !o_.fixedSeries; return true;
      case 'P': o_.permutate = !o_.permutate; return true;
      case 'o': o_.sort = !o_.sort; return true;
      case '8': o_.settings.strict88 = !o_.settings.strict88; return true;
      case 'A': o_.assembleOnly = !o_.assembleOnly; return true;
      case 'e':
      case 'V': return true;  // debugger and verbose assembly: nothing to show without a display
      default: return false;
    }
  }

  // The upper bounds fit the fields they are stored in, so the casts lose nothing. Limits that
  // involve two options wait for validate(), because the options may come in either order.
  void valued(char opt, const std::string& value) {
    Settings& s = o_.settings;
    switch (opt) {
      case 'r': o_.rounds = numberArgument(opt, value, 0, INT_MAX); break;
      case 's': s.coreSize = static_cast<std::uint32_t>(numberArgument(opt, value, 1, kMaxCoreSize)); break;
      case 'c': s.maxCycles = static_cast<std::uint64_t>(numberArgument(opt, value, 1, LONG_MAX)); break;
      case 'p': s.maxProcesses = static_cast<std::uint32_t>(numberArgument(opt, value, 1, INT_MAX)); break;
      case 'l': s.maxLength = static_cast<std::uint32_t>(numberArgument(opt, value, 1, 1000)); break;
      // The largest distance is 29826161, at which the 36 warriors allowed take 1073741796 cells
      // and still fit the largest core.
      case 'd': o_.minDistance = numberArgument(opt, value, 1, kMaxCoreSize / 36); break;
      case 'S': s.pspaceSize = static_cast<std::uint32_t>(numberArgument(opt, value, 1, kMaxCoreSize)); break;
      case 'F': o_.fixedPosition = value; break;
      case '=': o_.formula = value; break;
      // The number is checked and then dropped.
      case 'Q': numberArgument(opt, value, 0, INT_MAX); break;
      default: throw UsageError{std::string("Unknown option \"-") + opt + "\""};
    }
  }

  Options& o_;
};

// The result is used without a test for failure: validate() has already tried the formula with the
// same W and each S from 1 to W.
long formulaPoints(Evaluator& eval, const std::string& formula, std::size_t warriors, long survivors) {
  eval.setRegister('W', static_cast<long>(warriors));
  eval.setRegister('S', survivors);
  return eval.evaluate(formula).value;
}

// The steps build on each other: the distance is settled before the core size and -F are checked
// against it, and the number of warriors before the formula is tried. It must run once, after all
// options are read and before battleOptions().
void validate(Options& o) {
  Settings& s = o.settings;
  if (o.fixedSeries && o.fixedPosition) throw UsageError{"Only one of -f and -F can be given"};
  // Without -d the distance follows -l, so raising -l to 200 also moves the warriors at least 200
  // apart.
  if (o.minDistance == 0) o.minDistance = s.maxLength;
  else if (o.minDistance < static_cast<long>(s.maxLength))
    throw UsageError{"-d may not be less than -l: warriors would overlap"};
  s.minDistance = static_cast<std::uint32_t>(o.minDistance);
  // Counted as at least one, so that the checks below also work without files; the missing file is
  // reported after them.
  s.warriors = static_cast<std::uint32_t>(std::max<std::size_t>(o.files.size(), 1));
  // Formed in 64 bits so that it cannot wrap. RoundPlanner relies on this: two warriors in a core
  // of exactly twice the distance leave one position, and a smaller core would make its count
  // wrap.
  if (static_cast<std::uint64_t>(s.coreSize) < static_cast<std::uint64_t>(s.warriors) * s.minDistance)
    throw UsageError{"Core size is too small"};
  if (o.fixedPosition) {
    const long f = numberArgument('F', *o.fixedPosition, 0, kMaxCoreSize);
    if (f < static_cast<long>(s.minDistance)) throw UsageError{"-F may not be less than -d"};
    o.position = static_cast<std::uint32_t>(f);
  }
  Evaluator eval;
  // A formula can work for one number of survivors and break down for another, as dividing by S-2
  // does at 2, so each is tried.
  for (std::size_t k = 1; k <= s.warriors; ++k) {
    eval.setRegister('W', s.warriors);
    eval.setRegister('S', static_cast<long>(k));
    if (eval.evaluate(o.formula).failed()) throw UsageError{"Bad score formula"};
  }
  if (o.permutate) {
    if (o.files.size() != 2) throw UsageError{"-P takes exactly two warriors"};
    // Twice the number of positions, one round for each pair in RoundPlanner's table: 16000 - 400
    // + 2 = 15602 for a core of 8000 and a distance of 100. With -r fewer pairs are played, or the
    // table is started again.
    if (o.rounds < 0) o.rounds = 2L * s.coreSize - 4L * s.minDistance + 2;
  } else if (o.rounds < 0) {
    o.rounds = 1;
  }
  s.rounds = static_cast<std::uint64_t>(o.rounds);
  if (o.files.empty()) throw UsageError{"No warrior file given"};
  // Has to wait until here, as -s may come after -S or in an options file.
  if (s.pspaceSize == 0) s.pspaceSize = defaultPspaceSize(s.coreSize);
  if (s.pspaceSize > s.coreSize) throw UsageError{"-S may not exceed the core size"};
}

Options pmarsOptions(std::span<const std::string> args) {
  Options o;
  o.settings.pspaceSize = 0;  // none given yet: the default follows the core size
  Parser(o).parse(std::vector<std::string>(args.begin(), args.end()), 0);
  validate(o);
  return o;
}

BattleOptions battleOptions(const Options& o) {
  BattleOptions bo;
  // pMARS seeds a permutation from the clock in whole seconds, so with P-space the order of
  // the rounds, and thereby the score, changed from run to run. Seeding it from the code
  // makes a permutation repeatable; without P-space the order cannot matter.
  if (o.fixedSeries || o.permutate) bo.seeding = Seeding::Checksum;
  // Comes last so that a fixed position wins over the checksum that -P alone would choose. -f
  // cannot be set here, since validate() refuses it together with -F.
  if (o.fixedPosition) {
    bo.seeding = Seeding::Position;
    bo.fixedPosition = o.position;
  }
  bo.permutate = o.permutate;
  return bo;
}

// Needs survivedWith to hold one count for each possible number of survivors, 1 to n, for every
// warrior. The points come from the user's formula and not from BattleResult::points().
void printResults(Text& out, const Options& o, const std::vector<Warrior>& warriors, const BattleResult& r) {
  const std::size_t n = warriors.size();
  Evaluator eval;
  std::vector<long> points(n, 0);
  // Each count is weighted by what the formula gives for that many survivors. With the default
  // formula and two warriors, a win is worth 3 and a tie 1.
  for (std::size_t w = 0; w < n; ++w)
    for (std::size_t k = 0; k < n; ++k)
      points[w] += static_cast<long>(r.scores[w].survivedWith[k]) * formulaPoints(eval, o.formula, n, static_cast<long>(k + 1));
  if (o.koth) {
    for (std::size_t w = 0; w < n; ++w) {
      // Two warriors get just wins and ties; with any other number the line starts with the points
      // and ends with the losses.
      if (n == 2) {
        out << r.wins(w) << ' ' << r.scores[w].survivedWith[1] << '\n';
        continue;
      }
      out << points[w] << ' ';
      for (std::size_t k = 0; k < n; ++k) out << r.scores[w].survivedWith[k] << ' ';
      out << r.losses(w) << '\n';
    }
    // The -k output keeps the order of the command line, whether -o is given or not.
    return;
  }
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // A stable sort, so warriors with equal points stay in the order they were given.
  if (o.sort) std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return points[a] > points[b]; });
  for (const std::size_t w : order) {
    out << warriors[w].name << " by " << warriors[w].author << " scores " << points[w] << '\n';
    if (n > 2) {
      out << "  Results:";
      for (std::size_t k = 0; k < n; ++k) out << ' ' << r.scores[w].survivedWith[k];
      out << ' ' << r.losses(w) << '\n';
    }
  }
  if (n == 2) {
    const std::size_t first = order[0];
    // Wins, losses and ties as seen by the warrior printed first, so -o can turn the first two
    // round.
    out << "Results: " << r.wins(first) << ' ' << r.losses(first) << ' ' << r.scores[first].survivedWith[1] << '\n';
  }
}

}  // namespace

int runPmars(std::span<const std::string> args, Text& out, Text& err, TeamMemory memory) {
  return runFace(kUsage, err, [&] {
    const Options o = pmarsOptions(args);
    const Settings& s = o.settings;
    const bool fights = s.rounds != 0 && !o.assembleOnly;
    // Started before the files are read so that its threads come up meanwhile. It is sized by the
    // number of files, which equals the number of warriors later handed to the battle, and gets
    // the same options.
    const std::unique_ptr<Team> team = fights ? startTeam(s, o.files.size(), battleOptions(o), memory) : nullptr;
    std::vector<Warrior> warriors;
    for (const std::string& file : o.files) {
      warriors.push_back(assembleWarrior(file, s, Dash::StandardInput, err));
      // Warnings go to the messages and the listing to the output, so -b silences only the
      // listing.
      for (const auto& w : warriors.back().warnings) err << w << '\n';
      if (!o.brief) out << listing(warriors.back(), s);
    }
    // With -A or zero rounds the work ends with the listings, and no team was started.
    if (!fights) return;
    printResults(out, o, warriors, fightBattle(s, warriors, battleOptions(o), team.get(), err));
  });
}

}  // namespace quorvane::mars
