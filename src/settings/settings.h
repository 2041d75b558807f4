// The settings a benchmark is configured by, the limits derived from them, the editing rules
// behind the menu keys, and the settings file that keeps them between uses.
#pragma once

#include <string>
#include <string_view>

#include "support/number.h"

namespace settings {

using support::Num;

struct Settings {
  std::string warrior_dir = "warriors";
  std::string bench_dir = "bench";
  Num core_size = 800;
  Num rounds = 200;
  std::string battle_sequence = "Fixed";
  std::string battle_self = "Disabled";
  std::string simulator = "PMARS";
  std::string report_file = "benchrep.txt";
  std::string last_warrior;
};

// The settings file in the current folder, and the simulator programs the batch files call.
inline constexpr std::string_view settings_file = "test.ini";
inline constexpr std::string_view pmars_program = "pmars.exe";
inline constexpr std::string_view exhaust_program = "exhaust.exe";

// The simulator setting is asked about in two ways, each an exact comparison: the scripts and
// the clean-up after a run ask whether it is PMARS, the loop's command and its choice of reader
// whether it is Exhaust. For the two values the menu sets the answers agree. Any other value,
// which only an edited settings file brings ("pmars" is not "PMARS"), is neither: it gets the
// Exhaust program in the scripts, but the PMARS command and reader in the loop.
bool simulator_is_pmars(const Settings& s);
bool simulator_is_exhaust(const Settings& s);

// The file in the current folder whose lock a benchmark run holds, so that one run at a time
// uses the fixed names of its temporary files there.
inline constexpr std::string_view run_lock_file = ".quorvane.lock";

// The files a run makes in the current folder and deletes again, and the viewer's. They are
// named here, below the bench and the viewer that make them, so that the report is kept off
// every one of them (names_a_run_file).
inline constexpr std::string_view warrior_list_file = "warlst.tmp";       // the warrior folder, listed
inline constexpr std::string_view battle_script = "benchtmp.bat";         // one warrior's battles
inline constexpr std::string_view pmars_script = "pmarstmp.bat";          // the battle script, output thrown away
inline constexpr std::string_view results_file = "results.tmp";           // what the simulator printed
inline constexpr std::string_view filtered_results_file = "result1.tmp";  // its result lines
inline constexpr std::string_view stop_file = "DeleteMe";                 // deleted, it stops the run
inline constexpr std::string_view view_script = "viewtmp.bat";            // shows a report page by page
inline constexpr std::string_view sorted_report_file = "sortdrep.tmp";    // the report, sorted

// Whether a report of this name would be one of the files that a benchmark run makes in the
// current folder and deletes again (or that the viewer does), so that the run would overwrite
// or delete the report itself.
bool names_a_run_file(std::string_view report_file);

// Whether the settings file gives the text back exactly: every text does, but for one that
// begins with a double quote, or holds one and also a comma, tab, line end, byte 26 or a
// leading blank.
bool settings_file_keeps(std::string_view text);

// Why a typed folder or report name cannot be taken, or empty when it can: one the settings
// file would not give back, and a report name longer than a file name can be (255 characters,
// and 255 bytes between separators once in the file system's UTF-8).
std::string folder_name_problem(std::string_view typed);
std::string report_name_problem(std::string_view typed);

// The one record of the program.
Settings& current();

struct SimLimits {
  Num max_processes = 800;
  Num max_cycles = 8000;
  Num min_distance = 20;
};

SimLimits derive_limits(const Settings& s);
std::string permutation_hint(const Settings& s, const SimLimits& limits);

void edit_warrior_dir(Settings& s, std::string_view typed);
void edit_bench_dir(Settings& s, std::string_view typed);
void cycle_core_size(Settings& s);
void edit_rounds(Settings& s, std::string_view typed);
void cycle_battle_sequence(Settings& s);
void toggle_battle_self(Settings& s);
void toggle_simulator(Settings& s);
void edit_report_file(Settings& s, std::string_view typed);

// "test.ini": loaded at start-up under a handler that ignores every failure, saved on exit.
void load_settings(Settings& s);
void save_settings(const Settings& s);

}  // namespace settings
