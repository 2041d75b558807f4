#include "menu.h"

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "bench/bench.h"
#include "platform/terminal.h"
#include "settings/settings.h"
#include "support/console.h"
#include "support/failure.h"
#include "support/files.h"
#include "support/text.h"
#include "view/view.h"

namespace menu {
namespace {

using settings::current;
using support::end_line;
using support::write_number;
using support::write_line;
using support::write_text;

// The state of one pass of the menu. A benchmark run leaves in the key the last key typed
// during its battles.
struct PassState {
  std::string menu_key;
};
PassState pass;
StartOptions start_options;

// Label and value are separate items, so the item rule applies to the value alone.
void write_setting(std::string_view label, std::string_view value) {
  write_text(label);
  write_line(value);
}

// A name that cannot be taken is refused with why; the next pass clears the screen, so the
// refusal waits for a key to be read.
bool refused(std::string_view problem, std::string_view what) {
  if (problem.empty()) return false;
  write_line(support::concat_text(support::concat_text(problem, "; "), what));
  support::wait_for_any_key();
  return true;
}

void edit_warrior_dir() {
  write_text("   New warrior directory: ");
  const std::string typed = support::read_line();
  if (refused(settings::folder_name_problem(typed), "warrior directory not changed")) return;
  settings::edit_warrior_dir(current(), typed);
}

void edit_bench_dir() {
  write_text("   New bench directory: ");
  const std::string typed = support::read_line();
  if (refused(settings::folder_name_problem(typed), "bench directory not changed")) return;
  settings::edit_bench_dir(current(), typed);
}

void cycle_core_size() { settings::cycle_core_size(current()); }

void edit_rounds() {
  write_text("   New rounds: ");
  settings::edit_rounds(current(), support::read_line());
}

void cycle_battle_sequence() { settings::cycle_battle_sequence(current()); }
void toggle_battle_self() { settings::toggle_battle_self(current()); }
void toggle_simulator() { settings::toggle_simulator(current()); }

void edit_report_file() {
  write_text("   New report filename: ");
  const std::string typed = support::read_line();
  if (refused(settings::report_name_problem(typed), "report filename not changed")) return;
  settings::edit_report_file(current(), typed);
}

[[noreturn]] void exit_menu() {
  support::clear_screen();
  settings::save_settings(current());
  support::end_program();
}

// A run on the menu's screen: the header, the report lines as the warriors finish, the keys
// typed meanwhile, and the key wait at the end.
class RunScreen final : public bench::RunEvents {
 public:
  void refused(std::string_view why) override {
    write_line(why);
    support::wait_for_any_key();
  }

  void started(const bench::RunStarted&) override {
    support::clear_screen();
    end_line();
    write_line(support::concat_text(support::concat_text("To quit press Q or delete the ", settings::stop_file), " file"));
    write_line("Benchmarking...");
    end_line();
  }

  void warrior_done(const bench::WarriorDone& done) override {
    for (const std::string& opponent : done.without_result) {
      write_line(support::concat_text(
          support::concat_text(support::concat_text("No result, not counted: ", done.warrior), " against "), opponent));
    }
    write_line(done.report_line);
  }

  // The interrupt key ends the program at the next console operation instead.
  bool interrupted() override { return false; }

  // Keys typed during the battles wait in the buffer; only the last of them counts, and it
  // stays in the menu key as the next pass would see it.
  bool stop_wanted() override {
    std::string drained = "x";
    while (!drained.empty()) {
      drained = support::upper_case(support::poll_key());
      if (!drained.empty()) pass.menu_key = drained;
    }
    return pass.menu_key == "Q";
  }

  void stop_asked() override {}

  void finished(bench::RunEnd end) override {
    if (end == bench::RunEnd::NothingToRun) return;
    if (end == bench::RunEnd::CantContinue || end == bench::RunEnd::AllDone) write_line("Can't continue.");
    support::wait_for_any_key();
  }
};

void start_run(bench::RunStart start) {
  RunScreen screen;
  bench::RunOptions options;
  options.start = start;
  options.details = start_options.details;
  bench::run_benchmark(current(), options, screen);
}

// The commands that other parts carry out; each returns to start a new pass.
void run_benchmark_command() { start_run(bench::RunStart::Afresh); }

void continue_benchmark_command() { start_run(bench::RunStart::Continue); }

void view_report_command() { view::view_report(); }

void view_sorted_report_command() { view::view_sorted_report(); }

// Clears the screen and writes the eighteen menu rows for the settings, the limits of this
// pass and the permutation hint.
void draw_menu(const settings::Settings& s, const std::string& hint) {
  support::clear_screen();
  end_line();
  write_line("   Quorvane v" QUORVANE_VERSION);
  end_line();
  write_setting("   [1] Warrior directory : ", s.warrior_dir);
  write_setting("   [2] Bench directory   : ", s.bench_dir);
  write_text("   [3] Coresize          :");
  write_number(s.core_size);
  end_line();
  write_text("   [4] Rounds            :");
  write_number(s.rounds);
  end_line();
  write_text("   [5] Battle sequence   : ");
  write_text(s.battle_sequence);
  write_line(hint);
  write_setting("   [6] Battle self       : ", s.battle_self);
  write_setting("   [7] Simulator         : ", s.simulator);
  write_setting("   [8] Report filename   : ", s.report_file);
  end_line();
  write_line("   [R] Run benchmark");
  write_line("   [C] Continue a benchmark");
  write_line("   [V] View report file");
  write_line("   [S] View sorted report file");
  write_line("   [X] Exit");
  end_line();
}

// Waits for a key and leaves it, upper-cased, in the pass's menu key.
void read_menu_key() {
  bool key_came = false;
  while (!key_came) {
    pass.menu_key = support::upper_case(support::poll_key());
    if (!pass.menu_key.empty()) key_came = true;
  }
}

struct Command {
  std::string_view key;
  void (*handler)();
};

// Tested in this order, each by exact comparison with the whole menu key; a key that is none
// of them only redraws the menu.
constexpr std::array<Command, 13> commands = {{
    {"1", edit_warrior_dir},
    {"2", edit_bench_dir},
    {"3", cycle_core_size},
    {"4", edit_rounds},
    {"5", cycle_battle_sequence},
    {"6", toggle_battle_self},
    {"7", toggle_simulator},
    {"8", edit_report_file},
    {"R", run_benchmark_command},
    {"C", continue_benchmark_command},
    {"V", view_report_command},
    {"S", view_sorted_report_command},
    {"X", exit_menu},
}};

void dispatch(std::string_view key) {
  for (const Command& command : commands) {
    if (support::compare_text(key, command.key)) {
      command.handler();
      return;
    }
  }
}

void menu_pass() {
  support::on_failure(support::Handler::General);
  const std::string hint = settings::permutation_hint(current(), settings::derive_limits(current()));
  draw_menu(current(), hint);
  read_menu_key();
  dispatch(pass.menu_key);
}

// "Error" and the code, all files closed, the end of the program.
[[noreturn]] void general_failure_handler(int code) {
  write_text("Error");
  write_number(static_cast<support::Num>(code));
  end_line();
  support::file_close_all();
  support::end_program();
}

// Passes of the menu until one of them ends the program ("X", a failure, the interrupt key).
[[noreturn]] void run_menu() {
  for (;;) {
    try {
      menu_pass();
    } catch (const support::Failure&) {
      general_failure_handler(support::error_code());
    }
  }
}

// The console given back as at every end; an end through a failure then exits with status 1,
// so that a script that ran the program can tell.
void give_back_console() {
  support::console_restore();
  if (support::error_code() != 0) std::exit(1);
}

// A terminal the menu cannot work in is refused with one line and status 1.
void refuse_unfit_terminal() {
  const auto opened = platform::open_terminal();
  if (const auto* problem = std::get_if<std::string>(&opened)) {
    platform::write_error_line(*problem);
    std::exit(1);
  }
}

}  // namespace

void start_up(const StartOptions& options) {
  start_options = options;
  current();  // the record with its defaults, before anything else
  refuse_unfit_terminal();
  support::console_start();
  support::set_end_hook(give_back_console);
  settings::load_settings(current());
  run_menu();
}

}  // namespace menu
