// The benchmark: the simulator command line and the batch files that fight one warrior
// against the whole bench, the reading of the simulator's results into a score and a report
// line, and the "R" and "C" commands that run the warriors of the warrior directory in turn.
#pragma once

#include <string>
#include <string_view>

#include "settings/settings.h"
#include "support/number.h"

namespace bench {

using support::Num;

// Writes "pmarstmp.bat" (PMARS only) and "benchtmp.bat" and has the interpreter list the
// warrior directory into "warlst.tmp". All files are closed again when it returns.
void build_scripts(const settings::Settings& s, const settings::SimLimits& limits);

// The simulator program and its options, ending in a blank; the battle's two warriors follow.
std::string simulator_command(const settings::Settings& s, const settings::SimLimits& limits);

// The points of one warrior over its battles, read from "results.tmp".
struct Tally {
  Num score = 0;
  Num battles = 0;
};

void score_exhaust_results(Tally& tally);
// Keeps only the lines that hold "scores " after their first character (through
// "result1.tmp", which then replaces "results.tmp") and reads the points from them.
void score_pmars_results(Tally& tally);

// The points per battle scaled to 100 rounds, cut to hundredths.
Num normalise_score(const Tally& tally, Num rounds);

// ddd.dd, two blanks, the name in a field of 13, one blank, a star for every five points.
std::string format_report_line(Num score, std::string_view warrior);

// "R" and "C". Keys read while the keyboard is drained after each warrior land in menu_key,
// the menu's own key variable, as the menu's next pass would see them.
void run_benchmark(std::string& menu_key);
void continue_benchmark(std::string& menu_key);

}  // namespace bench
