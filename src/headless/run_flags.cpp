/*
 * Turns the words after `run` into a RunRequest, and settings back into such words for a worker.
 * parse_run_flags looks each flag up in flag_table, and the function in that row checks the value
 * and stores it in the request. Settings change only in apply_overrides, which writes the values
 * that were given over them. worker_arguments goes the opposite way, and said_by_flags tells
 * whether the flags can carry the settings at hand. Input that breaks a rule ends in a UsageError.
 */
#include "headless/door.h"

#include <array>
#include <cstdlib>
#include <limits>

#include "platform/cp437.h"
#include "support/number.h"
#include "support/text.h"

namespace headless {
namespace {

// Changes A to Z only, whatever the locale; other bytes pass through as they are.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Empty text counts as no number, and a sign, a point or a blank fails too, so callers can convert
// what passes without looking for leftovers.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Being noreturn, it can stand as the last statement of a function that returns a value.
[[noreturn]] void refuse(std::string_view flag, std::string_view value, std::string_view why) {
  throw UsageError{std::string(flag) + " " + std::string(value) + ": " + std::string(why)};
}

// Names come from the shell in UTF-8; inside, a name is code page 437.
std::string inside_name(std::string_view flag, std::string_view value) {
  const std::optional<std::string> name = platform::utf8_to_cp437(value);
  if (!name) refuse(flag, value, "a name that code page 437 cannot hold");
  return *name;
}

std::string outside_name(std::string_view name) { return platform::cp437_to_utf8(name); }

// A folder as the menu's editor takes it: blanks around it dropped, and something left.
std::string folder_value(std::string_view flag, std::string_view value) {
  std::string folder = support::trim_left(support::trim_right(inside_name(flag, value)));
  if (folder.empty()) throw UsageError{std::string(flag) + " needs a folder name"};
  return folder;
}

// The text must match exactly, so "080" or " 80" is refused, and atoi only ever sees one of the
// three listed sizes.
settings::Num core_size_value(std::string_view value) {
  for (const std::string_view size : {"80", "800", "8000"}) {
    if (value == size) return static_cast<settings::Num>(std::atoi(std::string(size).c_str()));
  }
  refuse("--core-size", value, "the core size is 80, 800 or 8000");
}

settings::Num rounds_value(std::string_view value) {
  const std::string trimmed = support::trim_left(support::trim_right(value));
  if (!all_digits(trimmed)) refuse("--rounds", value, "the rounds are a whole number of at least 1");
  // Read as a long double because the number of digits has no limit here: a value too long even
  // for that becomes infinity, which the check against the largest Num refuses before the cast.
  const long double rounds = std::strtold(trimmed.c_str(), nullptr);
  if (rounds < 1) refuse("--rounds", value, "the rounds are a whole number of at least 1");
  if (rounds > std::numeric_limits<settings::Num>::max()) refuse("--rounds", value, "too many rounds");
  return static_cast<settings::Num>(rounds);
}

// Takes any letter case but returns the one spelling that apply_overrides and said_by_flags
// compare with, letter for letter.
std::string sequence_value(std::string_view value) {
  const std::string word = lower(value);
  if (word == "fixed") return "Fixed";
  if (word == "random") return "Random";
  if (word == "permutate") return "Permutate";
  refuse("--sequence", value, "the sequence is fixed, random or permutate");
}

std::string simulator_value(std::string_view value) {
  const std::string word = lower(value);
  if (word == "pmars") return "PMARS";
  if (word == "exhaust") return "Exhaust";
  refuse("--simulator", value, "the simulator is pmars or exhaust");
}

std::string report_value(std::string_view value) {
  if (value.empty()) throw UsageError{"--report needs a file name"};
  std::string name = inside_name("--report", value);
  // Checked on the converted name, the form in which it is stored. Unlike a folder, the name keeps
  // its outer blanks.
  if (settings::names_a_run_file(name)) refuse("--report", value, "the name is reserved for a temporary file of the run");
  return name;
}

int whole_number(std::string_view flag, std::string_view value, int most) {
  // Six digits at most keep atoi within int, as 999999 is the largest it can meet. Leading zeros
  // count, so "0000001" is refused.
  if (!all_digits(value) || value.size() > 6) refuse(flag, value, "not a whole number");
  const int number = std::atoi(std::string(value).c_str());
  if (number < 1 || number > most) refuse(flag, value, "out of range");
  return number;
}

int jobs_value(std::string_view value) { return whole_number("--jobs", value, 1024); }

// Splits at the first slash: "2/4" gives index 2 and count 4. With "1/2/3" the count would be
// "2/3", which whole_number refuses, as it does an empty side. Both numbers start at 1.
bench::Shard shard_value(std::string_view value) {
  const std::size_t slash = value.find('/');
  if (slash == std::string_view::npos) refuse("--shard", value, "a shard is K/N, the K-th of N slices");
  bench::Shard shard;
  shard.index = whole_number("--shard", value.substr(0, slash), 100000);
  shard.count = whole_number("--shard", value.substr(slash + 1), 100000);
  if (shard.index > shard.count) refuse("--shard", value, "K is at most N");
  return shard;
}

}  // namespace

Format format_value(std::string_view value) {
  const std::string word = lower(value);
  if (word == "report") return Format::Report;
  if (word == "tsv") return Format::Tsv;
  refuse("--format", value, "the format is report or tsv");
}

namespace {

enum class Takes { Nothing, Value };

struct FlagRow {
  std::string_view name;
  Takes takes;
  // A plain function pointer, so the lambdas in the table cannot capture. A row that takes Nothing
  // is called with an empty value.
  void (*apply)(RunRequest& request, std::string_view value);
};

// The size must equal the number of rows: one row too many does not compile, while one too few
// leaves an empty name with a null function at the end.
constexpr std::array<FlagRow, 16> flag_table = {{
    {"--warriors", Takes::Value, [](RunRequest& r, std::string_view v) { r.overrides.warrior_dir = folder_value("--warriors", v); }},
    {"--bench", Takes::Value, [](RunRequest& r, std::string_view v) { r.overrides.bench_dir = folder_value("--bench", v); }},
    {"--core-size", Takes::Value, [](RunRequest& r, std::string_view v) { r.overrides.core_size = core_size_value(v); }},
    {"--rounds", Takes::Value, [](RunRequest& r, std::string_view v) { r.overrides.rounds = rounds_value(v); }},
    {"--sequence", Takes::Value, [](RunRequest& r, std::string_view v) { r.overrides.battle_sequence = sequence_value(v); }},
    {"--simulator", Takes::Value, [](RunRequest& r, std::string_view v) { r.overrides.simulator = simulator_value(v); }},
    {"--self", Takes::Nothing, [](RunRequest& r, std::string_view) { r.overrides.battle_self = true; }},
    {"--report", Takes::Value, [](RunRequest& r, std::string_view v) { r.overrides.report_file = report_value(v); }},
    {"--details", Takes::Nothing, [](RunRequest& r, std::string_view) { r.details = true; }},
    {"--continue", Takes::Nothing, [](RunRequest& r, std::string_view) { r.continue_run = true; }},
    {"--jobs", Takes::Value, [](RunRequest& r, std::string_view v) { r.jobs = jobs_value(v); }},
    {"--shard", Takes::Value, [](RunRequest& r, std::string_view v) { r.shard = shard_value(v); }},
    {"--format", Takes::Value, [](RunRequest& r, std::string_view v) { r.format = format_value(v); }},
    {"--quiet", Takes::Nothing, [](RunRequest& r, std::string_view) { r.quiet = true; }},
    {"--help", Takes::Nothing, [](RunRequest& r, std::string_view) { r.help = true; }},
    {"--worker", Takes::Value, [](RunRequest& r, std::string_view v) { r.worker = inside_name("--worker", v); }},
}};

// Matches the whole name in its exact case; there are no abbreviations. The pointer leads into the
// constant table and stays valid.
const FlagRow* find_flag(std::string_view name) {
  for (const FlagRow& row : flag_table) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Leading blanks must go, since core_size_value accepts no blank around the number.
std::string number_field(settings::Num value) { return support::trim_left(support::number_text(value)); }

}  // namespace

// Takes "--jobs=4" and "--jobs 4" alike. A flag given twice is applied twice, so the last value
// stands.
RunRequest parse_run_flags(std::span<const std::string> arguments) {
  RunRequest request;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view word = arguments[i];
    // Stays unset without an equals sign, which tells "--details" from "--details=": the second
    // has a value, though an empty one, and is refused.
    std::optional<std::string_view> value;
    // Only the first equals sign splits, so "--report=a=b" names the file "a=b".
    if (const std::size_t equals = word.find('='); word.starts_with("--") && equals != std::string_view::npos) {
      value = word.substr(equals + 1);
      word = word.substr(0, equals);
    }
    const FlagRow* flag = find_flag(word);
    if (flag == nullptr) throw UsageError{"unknown argument '" + std::string(arguments[i]) + "'"};
    if (flag->takes == Takes::Nothing && value) throw UsageError{std::string(word) + " takes no value"};
    if (flag->takes == Takes::Value && !value) {
      if (i + 1 >= arguments.size()) throw UsageError{std::string(word) + " needs a value"};
      // Stepping i here keeps the loop from reading the value as a flag of its own.
      value = arguments[++i];
    }
    flag->apply(request, value.value_or(std::string_view{}));
  }
  // Checked after the loop because the flags may come in any order. An explicit "--jobs 1" is
  // accepted beside --worker.
  if (request.worker && (request.shard || request.jobs.value_or(1) > 1 || request.continue_run)) {
    throw UsageError{"--worker goes without --shard, --jobs and --continue"};
  }
  return request;
}

void apply_overrides(settings::Settings& s, const Overrides& overrides) {
  if (overrides.warrior_dir) s.warrior_dir = *overrides.warrior_dir;
  if (overrides.bench_dir) s.bench_dir = *overrides.bench_dir;
  if (overrides.core_size) s.core_size = *overrides.core_size;
  if (overrides.rounds) s.rounds = *overrides.rounds;
  // The simulator must be settled before the sequence. Choosing Exhaust replaces a stored "Fixed"
  // with "Random", and the sequence check below then judges by the simulator now in s, whether it
  // was stored or just given. When that check throws, the fields above are already written.
  if (overrides.simulator) {
    s.simulator = *overrides.simulator;
    if (settings::simulator_is_exhaust(s)) s.battle_sequence = "Random";
  }
  if (overrides.battle_sequence) {
    if (settings::simulator_is_exhaust(s) && *overrides.battle_sequence != "Random") {
      throw UsageError{"--sequence " + lower(*overrides.battle_sequence) + ": Exhaust plays random battles only"};
    }
    s.battle_sequence = *overrides.battle_sequence;
  }
  if (overrides.battle_self) s.battle_self = "Enabled";
  if (overrides.report_file) s.report_file = *overrides.report_file;
}

// True when worker_arguments can spell these settings so that the parser accepts them and gets the
// same values. Folders with outer blanks fail because folder_value would trim them, and Exhaust
// needs "Random" because apply_overrides refuses the rest. The report file is not looked at, as a
// worker gets a fixed name.
bool said_by_flags(const settings::Settings& s) {
  const bool core = s.core_size == 80 || s.core_size == 800 || s.core_size == 8000;
  const bool rounds = s.rounds >= 1 && all_digits(number_field(s.rounds));
  const bool sequence = s.battle_sequence == "Fixed" || s.battle_sequence == "Random" || s.battle_sequence == "Permutate";
  const bool simulator = settings::simulator_is_pmars(s) || (settings::simulator_is_exhaust(s) && s.battle_sequence == "Random");
  const bool self = s.battle_self == "Enabled" || s.battle_self == "Disabled";
  const auto folder = [](const std::string& dir) { return !dir.empty() && support::trim_left(support::trim_right(dir)) == dir; };
  return core && rounds && sequence && simulator && self && folder(s.warrior_dir) && folder(s.bench_dir);
}

// Names go out in UTF-8 because the parser converts them back to code page 437. The joined "="
// form keeps each flag and its value in one argument, even for a folder with blanks or an equals
// sign in its name.
std::vector<std::string> worker_arguments(const settings::Settings& s, std::string_view warrior, bool details) {
  std::vector<std::string> arguments = {"run",
                                        "--worker=" + outside_name(warrior),
                                        "--warriors=" + outside_name(s.warrior_dir),
                                        "--bench=" + outside_name(s.bench_dir),
                                        "--core-size=" + number_field(s.core_size),
                                        "--rounds=" + number_field(s.rounds),
                                        "--simulator=" + lower(s.simulator),
                                        "--sequence=" + lower(s.battle_sequence),
                                        "--report=" + std::string(bench::worker_report),
                                        "--quiet"};
  // The flag can only switch this on, so every other value is passed on by leaving it out.
  if (s.battle_self == "Enabled") arguments.emplace_back("--self");
  if (details) arguments.emplace_back("--details");
  return arguments;
}

}  // namespace headless
