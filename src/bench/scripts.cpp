#include "bench/bench.h"

#include "bench/join.h"
#include "support/command.h"
#include "support/files.h"

namespace bench {
namespace {

using support::number_text;

void write_pmars_wrapper() {
  support::file_open(3, "pmarstmp.bat", support::FileMode::Output);
  support::file_write_line(3, "@echo off");
  support::file_write_line(3, "%comspec% /c benchtmp.bat %1 < nul > nul");
  support::file_close(3);
}

void write_bench_batch(const settings::Settings& s, const std::string& command) {
  support::file_open(1, "benchtmp.bat", support::FileMode::Output);
  support::file_write_line(1, "@echo off");
  support::file_write_line(1, "if .%1==.Process goto %1");
  support::file_write_line(1, "if exist results.tmp del results.tmp");
  // The three pieces of the bench loop are written one after the other; only the pattern,
  // which comes from the settings, is quoted when it needs it.
  support::file_write_text(1, "for %%a in (");
  support::file_write_text(1, support::quote_name(join({s.bench_dir, "\\*.red"})));
  support::file_write_text(1, ") do call %0 Process %1 %%a");
  support::file_end_line(1);
  if (s.battle_self == "Enabled") support::file_write_line(1, "call %0 Process %1 %1");
  support::file_write_line(1, "goto End");
  support::file_write_line(1, ":Process");
  // A line before each battle's output names its opponent, so a battle that gives no result
  // still shows, and every result is known by its opponent.
  support::file_write_line(1, join({"echo ", battle_marker, "%3>>results.tmp"}));
  support::file_write_line(1, join({command, "%2 %3 >>results.tmp"}));
  support::file_write_line(1, ":End");
  support::file_close(1);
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
      join({"dir /-p /on /b ", support::quote_name(join({s.warrior_dir, "\\*.red"})), " > warlst.tmp"}));
  write_bench_batch(s, command);
}

}  // namespace bench
