// The run door's own parts: its flags as a plain value, and failures in words.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bench/bench.h"
#include "settings/settings.h"

namespace headless {

// A flag that cannot be used as given; the text says why, for the usage message.
struct UsageError {
  std::string message;
};

// Settings given on the command line for one run; each replaces the value of test.ini.
struct Overrides {
  std::optional<std::string> warrior_dir;
  std::optional<std::string> bench_dir;
  std::optional<settings::Num> core_size;
  std::optional<settings::Num> rounds;
  std::optional<std::string> battle_sequence;  // as the menu spells it: Fixed, Random, Permutate
  std::optional<std::string> simulator;        // PMARS or Exhaust
  bool battle_self = false;
  std::optional<std::string> report_file;
};

// What goes to standard output: the report's lines, or the table of scores and margins.
enum class Format { Report, Tsv };

// The word after --format; throws UsageError.
Format format_value(std::string_view value);

struct RunRequest {
  Overrides overrides;
  bool details = false;
  bool continue_run = false;
  bool quiet = false;
  bool help = false;
  Format format = Format::Report;
  std::optional<int> jobs;
  std::optional<bench::Shard> shard;
  // A worker of a run of several jobs: this warrior alone, silently.
  std::optional<std::string> worker;
};

// The flags after "run", "--flag value" or "--flag=value"; throws UsageError.
RunRequest parse_run_flags(std::span<const std::string> arguments);

// The overrides applied to settings as the menu's keys would set them: choosing Exhaust makes
// the sequence Random, and Exhaust plays no other sequence. Throws UsageError.
void apply_overrides(settings::Settings& s, const Overrides& overrides);

// Whether the settings can all be said with flags (a worker is started with them): not so for a
// value only an edited settings file brings.
bool said_by_flags(const settings::Settings& s);

// The flags that have a worker benchmark one warrior with these settings in its folder.
std::vector<std::string> worker_arguments(const settings::Settings& s, std::string_view warrior, bool details);

// What a failure code means, in a few words.
std::string_view failure_meaning(int code);

}  // namespace headless
