#include "bench/bench.h"

#include "bench/join.h"
#include "support/command.h"
#include "support/console.h"
#include "support/failure.h"
#include "support/files.h"
#include "support/text.h"

namespace bench {
namespace {

constexpr int report_file = 1;
constexpr int warrior_list = 2;
constexpr int probe_file = 3;

void write_line(std::string_view text) {
  support::write_text(text);
  support::end_line();
}

void fight(const settings::Settings& s) {
  // PMARS runs under a second interpreter whose screen output is thrown away; Exhaust's
  // batch file runs directly, so whatever it prints shows below the report lines.
  const std::string_view batch = s.simulator == "Exhaust" ? "benchtmp.bat " : "pmarstmp.bat ";
  support::run_command(join({batch, support::quote_name(join({s.warrior_dir, "\\", s.last_warrior}))}));
}

std::string score_warrior(const settings::Settings& s) {
  Tally tally;
  if (s.simulator == "Exhaust") {
    score_exhaust_results(tally);
  } else {
    score_pmars_results(tally);
  }
  return format_report_line(normalise_score(tally, s.rounds), s.last_warrior);
}

// Keys typed during the battles wait in the buffer; only the last of them counts.
void drain_keyboard(std::string& menu_key) {
  std::string drained = "x";
  while (!drained.empty()) {
    drained = support::upper_case(support::poll_key());
    if (!drained.empty()) menu_key = drained;
  }
}

enum class Sentinel { Present, Gone };

// Whatever makes the open fail (the file deleted, or anything else) means stop; this one
// probe runs under its own handler and the general one comes back right after it.
Sentinel probe_sentinel() {
  Sentinel result = Sentinel::Present;
  support::on_failure(support::Handler::SentinelProbe);
  try {
    support::file_open(probe_file, "DeleteMe", support::FileMode::Input);
  } catch (const support::Failure&) {
    result = Sentinel::Gone;
    support::resume_at();
  }
  support::file_close(probe_file);
  support::on_failure(support::Handler::General);
  return result;
}

void wait_for_key() {
  write_line("--- press any key ---");
  while (support::poll_key().empty()) {
  }
}

void delete_scripts() {
  support::delete_file("warlst.tmp");
  support::delete_file("benchtmp.bat");
}

void clean_up(const settings::Settings& s) {
  support::file_close_all();
  support::delete_file("results.tmp");
  delete_scripts();
  support::run_command("if exist DeleteMe del DeleteMe");
  if (s.simulator == "PMARS") support::delete_file("pmarstmp.bat");
  wait_for_key();
}

// Entered with the report open as file 1 and the warrior list as file 2, positioned on the
// first warrior to run.
void benchmark_loop(settings::Settings& s, std::string& menu_key) {
  support::clear_screen();
  support::end_line();
  write_line("To quit press Q or delete the DeleteMe file");
  write_line("Benchmarking...");
  support::end_line();
  support::run_command("echo. > DeleteMe");

  bool quit = false;
  while (!support::file_at_end(warrior_list) && !quit) {
    support::on_failure(support::Handler::General);
    s.last_warrior = support::file_read_line(warrior_list);
    fight(s);
    const std::string line = score_warrior(s);
    support::file_write_text(report_file, line);
    support::file_end_line(report_file);
    write_line(line);
    drain_keyboard(menu_key);
    if (menu_key == "Q") quit = true;
    if (probe_sentinel() == Sentinel::Gone) quit = true;
  }
  clean_up(s);
}

}  // namespace

void run_benchmark(std::string& menu_key) {
  settings::Settings& s = settings::current();
  build_scripts(s, settings::derive_limits(s));
  support::file_open(report_file, s.report_file, support::FileMode::Output);
  support::file_open(warrior_list, "warlst.tmp", support::FileMode::Input);
  benchmark_loop(s, menu_key);
}

void continue_benchmark(std::string& menu_key) {
  settings::Settings& s = settings::current();
  if (s.last_warrior.empty()) return;
  build_scripts(s, settings::derive_limits(s));
  support::file_open(report_file, s.report_file, support::FileMode::Append);
  support::file_open(warrior_list, "warlst.tmp", support::FileMode::Input);

  bool found = false;
  while (!support::file_at_end(warrior_list) && !found) {
    if (support::file_read_line(warrior_list) == s.last_warrior) found = true;
  }
  if (!support::file_at_end(warrior_list)) {
    benchmark_loop(s, menu_key);
    return;
  }
  // The name is gone from the list, or it was the last one: the run had finished.
  write_line("Can't continue.");
  support::file_close_all();
  delete_scripts();
  if (s.simulator == "PMARS") support::delete_file("pmarstmp.bat");
  wait_for_key();
}

}  // namespace bench
