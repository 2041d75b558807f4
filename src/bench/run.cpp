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
  const std::string_view batch = settings::simulator_is_exhaust(s) ? "benchtmp.bat " : "pmarstmp.bat ";
  support::run_command(join({batch, support::quote_name(join({s.warrior_dir, "\\", s.last_warrior}))}));
}

Tally read_results(const settings::Settings& s) {
  Tally tally;
  if (settings::simulator_is_exhaust(s)) {
    score_exhaust_results(tally);
  } else {
    score_pmars_results(tally);
  }
  show_battles_without_result(s, tally);
  return tally;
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

// Whatever makes the open fail (the file deleted, or anything else) means stop: the loop has
// the general handler in force, and the open's failure comes to the catch below.
Sentinel probe_sentinel() {
  Sentinel result = Sentinel::Present;
  try {
    support::file_open(probe_file, "DeleteMe", support::FileMode::Input);
  } catch (const support::Failure&) {
    result = Sentinel::Gone;
    support::resume_at();
  }
  support::file_close(probe_file);
  return result;
}

void delete_scripts() {
  support::delete_file("warlst.tmp");
  support::delete_file("benchtmp.bat");
}

// A run that cannot start says why below the menu and waits for a key, as "Can't continue."
// does.
void refuse(std::string_view why) {
  write_line(why);
  support::wait_for_any_key();
}

// The temporary files have fixed names in the current folder, so a second run there would
// overwrite the first one's; the lock keeps it out while the first lives.
// A report under the name of one of the run's own files would be overwritten or deleted by the
// run itself.
bool report_name_allowed(const settings::Settings& s) {
  const std::string problem = settings::report_name_problem(s.report_file);
  if (problem.empty()) return true;
  refuse(support::concat_text(problem, "; choose another report filename"));
  return false;
}

bool take_run_lock(support::FileLock& lock) {
  if (lock.take(settings::run_lock_file)) return true;
  refuse("a benchmark is already running in this folder");
  return false;
}

void clean_up(const settings::Settings& s, support::FileLock& lock) {
  support::file_close_all();
  support::delete_file("results.tmp");
  delete_scripts();
  support::run_command("if exist DeleteMe del DeleteMe");
  if (settings::simulator_is_pmars(s)) support::delete_file("pmarstmp.bat");
  lock.release();
  support::wait_for_any_key();
}

// Entered with the report open as file 1 and the warrior list as file 2, positioned on the
// first warrior to run.
void benchmark_loop(settings::Settings& s, std::string& menu_key, support::FileLock& lock, bool details) {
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
    const Tally tally = read_results(s);
    const std::string line = format_report_line(normalise_score(tally, s.rounds), s.last_warrior);
    support::file_write_text(report_file, line);
    support::file_end_line(report_file);
    if (details) write_details(s, tally);
    write_line(line);
    drain_keyboard(menu_key);
    if (menu_key == "Q") quit = true;
    if (probe_sentinel() == Sentinel::Gone) quit = true;
  }
  clean_up(s, lock);
}

}  // namespace

void run_benchmark(std::string& menu_key) {
  settings::Settings& s = settings::current();
  if (!report_name_allowed(s)) return;
  support::FileLock lock;
  if (!take_run_lock(lock)) return;
  build_scripts(s, settings::derive_limits(s));
  check_run_needs(s);
  const bool details = details_wanted();
  if (details) open_details(s, DetailsStart::Afresh);
  support::file_open(report_file, s.report_file, support::FileMode::Output);
  support::file_open(warrior_list, "warlst.tmp", support::FileMode::Input);
  benchmark_loop(s, menu_key, lock, details);
}

void continue_benchmark(std::string& menu_key) {
  settings::Settings& s = settings::current();
  if (s.last_warrior.empty()) return;
  if (!report_name_allowed(s)) return;
  support::FileLock lock;
  if (!take_run_lock(lock)) return;
  build_scripts(s, settings::derive_limits(s));
  support::file_open(report_file, s.report_file, support::FileMode::Append);
  support::file_open(warrior_list, "warlst.tmp", support::FileMode::Input);

  bool found = false;
  while (!support::file_at_end(warrior_list) && !found) {
    if (support::file_read_line(warrior_list) == s.last_warrior) found = true;
  }
  if (!support::file_at_end(warrior_list)) {
    const bool details = details_wanted();
    if (details) open_details(s, DetailsStart::Append);
    end_unfinished_line(s, report_file);
    benchmark_loop(s, menu_key, lock, details);
    return;
  }
  // The name is gone from the list, or it was the last one: the run had finished.
  write_line("Can't continue.");
  support::file_close_all();
  delete_scripts();
  if (settings::simulator_is_pmars(s)) support::delete_file("pmarstmp.bat");
  lock.release();
  support::wait_for_any_key();
}

}  // namespace bench
