// The benchmark: the simulator command line and the batch files that fight one warrior
// against the whole bench, the reading of the simulator's results into a score and a report
// line, and the "R" and "C" commands that run the warriors of the warrior directory in turn.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "support/number.h"

namespace bench {

using support::Num;

// Writes "pmarstmp.bat" (PMARS only) and "benchtmp.bat" and has the interpreter list the
// warrior directory into "warlst.tmp". All files are closed again when it returns.
void build_scripts(const settings::Settings& s, const settings::SimLimits& limits);

// The simulator program and its options, ending in a blank; the battle's two warriors follow.
std::string simulator_command(const settings::Settings& s, const settings::SimLimits& limits);

// What the simulator said about one battle, the tested warrior's side first. PMARS's
// "Results:" line gives the wins, losses and ties; Exhaust gives wins and ties only.
struct Outcome {
  Num points = 0;
  Num opponent_points = 0;
  std::optional<Num> wins;
  std::optional<Num> losses;
  std::optional<Num> ties;
};

struct Battle {
  // The opponent's file name, as the batch file's line before the battle named it; empty
  // where "results.tmp" does not say.
  std::string opponent;
  // Nothing when the simulator gave no result (a warrior that does not assemble).
  std::optional<Outcome> outcome;
};

// The points of one warrior over its battles, read from "results.tmp". Only battles with a
// result are counted; every battle is in fought, in the order it was fought.
struct Tally {
  Num score = 0;
  Num battles = 0;
  std::vector<Battle> fought = {};
};

// The line the batch file writes into "results.tmp" before each battle starts with this,
// followed by the opponent's path.
inline constexpr std::string_view battle_marker = "Opponent: ";

void score_exhaust_results(Tally& tally);
// Keeps only the lines a battle's result is read from (through "result1.tmp", which then
// replaces "results.tmp"): the battle lines, the two lines ending in "scores" and the points,
// and the "Results:" line. The points are the number at the end of the tested warrior's line,
// whatever the warrior's name says.
void score_pmars_results(Tally& tally);

// The points per battle scaled to 100 rounds, cut to hundredths.
Num normalise_score(const Tally& tally, Num rounds);

// ddd.dd, two blanks, the name in a field of 13, one blank, a star for every five points.
std::string format_report_line(Num score, std::string_view warrior);

// The battles of the warrior just read that gave no result, one line each on the screen: they
// are not counted in its score.
void show_battles_without_result(const settings::Settings& s, const Tally& tally);

// The details file: the report's name with ".tsv" added, a row per battle, written while
// QUORVANE_DETAILS asks for it. Opened at the start of a run, afresh with its header or for
// appending, and kept open as file 5 until the run's files are closed.
enum class DetailsStart { Afresh, Append };
bool details_wanted();
std::string details_file_name(const settings::Settings& s);
// Appending reconciles the file with the report first: for each report line a whole group of
// that warrior's rows (fought again when they are not whole), nothing else.
void open_details(const settings::Settings& s, DetailsStart start);
void write_details(const settings::Settings& s, const Tally& tally);

// The ".red" files of the bench folder, as the batch file's loop finds them.
std::size_t bench_warrior_count(const settings::Settings& s);

// Before "R" touches the report or the details file: the warrior list names a warrior, the
// bench holds one unless battle self is on, and an existing report takes writing. A lack
// raises the code the run would have ended with later, the previous report still whole.
void check_run_needs(const settings::Settings& s);
// Before "C" appends to the report, open as file `report`: a last line that lacks its line
// end gets one, so that the next report line starts a line of its own.
void end_unfinished_line(const settings::Settings& s, int report);

// "R" and "C". Keys read while the keyboard is drained after each warrior land in menu_key,
// the menu's own key variable, as the menu's next pass would see them.
void run_benchmark(std::string& menu_key);
void continue_benchmark(std::string& menu_key);

}  // namespace bench
