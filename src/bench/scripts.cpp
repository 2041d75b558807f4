#include "bench/bench.h"

#include "bench/file_numbers.h"
#include "bench/join.h"
#include "support/command.h"
#include "support/files.h"

namespace bench {
namespace {

using support::number_text;

void write_pmars_wrapper() {
  support::file_open(pmars_script_number, settings::pmars_script, support::FileMode::Output);
  support::file_write_line(pmars_script_number, "@echo off");
  support::file_write_line(pmars_script_number, join({"%comspec% /c ", settings::battle_script, " %1 < nul > nul"}));
  support::file_close(pmars_script_number);
}

void write_bench_batch(const settings::Settings& s, const std::string& command) {
  support::file_open(battle_script_number, settings::battle_script, support::FileMode::Output);
  support::file_write_line(battle_script_number, "@echo off");
  support::file_write_line(battle_script_number, "if .%1==.Process goto %1");
  support::file_write_line(battle_script_number, join({"if exist ", settings::results_file, " del ", settings::results_file}));
  // The three pieces of the bench loop are written one after the other; only the pattern,
  // which comes from the settings, is quoted when it needs it.
  support::file_write_text(battle_script_number, "for %%a in (");
  support::file_write_text(battle_script_number, support::quote_name(join({s.bench_dir, "\\*.red"})));
  support::file_write_text(battle_script_number, ") do call %0 Process %1 %%a");
  support::file_end_line(battle_script_number);
  if (s.battle_self == "Enabled") support::file_write_line(battle_script_number, "call %0 Process %1 %1");
  support::file_write_line(battle_script_number, "goto End");
  support::file_write_line(battle_script_number, ":Process");
  // A line before each battle's output names its opponent, so a battle that gives no result
  // still shows, and every result is known by its opponent.
  support::file_write_line(battle_script_number, join({"echo ", battle_marker, "%3>>", settings::results_file}));
  support::file_write_line(battle_script_number, join({command, "%2 %3 >>", settings::results_file}));
  support::file_write_line(battle_script_number, ":End");
  support::file_close(battle_script_number);
}

}  // namespace

std::string simulator_command(const settings::Settings& s, const settings::SimLimits& limits) {
  const bool pmars = settings::simulator_is_pmars(s);
  std::string_view sequence = " ";
  if (s.battle_sequence == "Fixed" && pmars) sequence = " -f ";
  if (s.battle_sequence == "Permutate" && pmars) sequence = " -P ";
  const std::string_view program = pmars ? settings::pmars_program : settings::exhaust_program;

  std::string command = join({program, sequence, "-s", number_text(s.core_size), " -p",
                              number_text(limits.max_processes)});
  command = join({command, " -c", number_text(limits.max_cycles), " -d",
                  number_text(limits.min_distance)});
  command = join({command, " -r", number_text(s.rounds), " -b "});
  // The warrior-length limit carries the distance value: on the hills they are the same.
  if (pmars) command = join({command, "-l", number_text(limits.min_distance), " "});
  return command;
}

void build_scripts(const settings::Settings& s, const settings::SimLimits& limits) {
  const std::string command = simulator_command(s, limits);
  if (settings::simulator_is_pmars(s)) write_pmars_wrapper();
  support::run_command(
      join({"dir /-p /on /b ", support::quote_name(join({s.warrior_dir, "\\*.red"})), " > ", settings::warrior_list_file}));
  write_bench_batch(s, command);
}

}  // namespace bench
