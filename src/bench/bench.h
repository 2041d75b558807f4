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

// How sure a score is: the 95% margin of a warrior's score, from each battle's wins, losses
// and ties. A round gives the tested warrior 3 points for a win, 1 for a tie and 0 for a loss.

// One battle's rounds by what they gave the tested warrior.
struct BattleRounds {
  Num wins = 0;
  Num losses = 0;
  Num ties = 0;
  // How the rounds' placements were drawn: 0 where each round draws its own (Random, Fixed),
  // otherwise the number of (position, first mover) pairs that Permutate deals out without
  // dealing one twice before all have been dealt.
  Num placements = 0;
};

// A warrior's battles as its margin needs them, kept battle by battle: the battles of several
// shards put together give the margin that one run of them all gives.
struct WarriorRounds {
  std::vector<BattleRounds> battles = {};
  // Battles with points but no counts of rounds (a simulator that printed no "Results:"
  // line): they count in the score, and leave its margin unknown.
  Num without_counts = 0;
  // The points of every battle that counts in the score.
  Num points = 0;
};

// The placements Permutate deals from under these settings (the number the menu's hint
// shows); 0 for every other battle sequence, and under Exhaust, which is given no -P.
Num placements_dealt(const settings::Settings& s);

// A battle's rounds from what the simulator said; nothing where it gave no counts, or counts
// no battle could give. Exhaust reports wins and ties: the rest of the rounds set are losses.
std::optional<BattleRounds> battle_rounds(const settings::Settings& s, const Outcome& outcome);

// The battles of a warrior just read, those without a result left out as the score leaves
// them out.
WarriorRounds warrior_rounds(const settings::Settings& s, const Tally& tally);

// Adds the battles of a shard to those of the same warrior.
void add_rounds(WarriorRounds& into, const WarriorRounds& more);

// 1.96 standard errors of the score; nothing where it cannot be known (a battle without
// counts, a battle of fewer than two rounds drawn at random, no battle at all). It does not
// depend on the order of the battles.
std::optional<Num> score_margin(const WarriorRounds& rounds);

// A warrior's totals for a row of its own. battles counts every battle in the score; wins,
// losses, ties and rounds are those of the battles with counts.
struct WarriorSummary {
  Num wins = 0;
  Num losses = 0;
  Num ties = 0;
  Num battles = 0;
  Num rounds = 0;
};
WarriorSummary summarise(const WarriorRounds& rounds);

// A details file read back: every warrior in the order of its first row, with the battles of
// all its rows. A line that is not a row of the file's columns is not guessed at: its number
// (1-based, the header is line 1) is kept, so that the caller can name it.
struct WarriorDetails {
  std::string warrior;
  WarriorRounds rounds = {};
};
struct DetailsRead {
  std::vector<WarriorDetails> warriors = {};
  std::vector<std::size_t> unreadable_lines = {};
};
DetailsRead parse_details(std::string_view text);
DetailsRead read_details(std::string_view name);

// "R" and "C". Keys read while the keyboard is drained after each warrior land in menu_key,
// the menu's own key variable, as the menu's next pass would see them.
void run_benchmark(std::string& menu_key);
void continue_benchmark(std::string& menu_key);

}  // namespace bench
